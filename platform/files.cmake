target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/content_buffer_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directory_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exclusive_file_posix.cpp
)
