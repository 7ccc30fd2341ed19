target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/crash_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minidump_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minidump_modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minidump_writer.cpp
)
