target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/internet_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/internet_request.h
  ${CMAKE_CURRENT_LIST_DIR}/temp_file_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_file_posix.h
  ${CMAKE_CURRENT_LIST_DIR}/thread_priority_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_priority_posix.h
  ${CMAKE_CURRENT_LIST_DIR}/zeroed_buffer_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zeroed_buffer_posix.h
)
