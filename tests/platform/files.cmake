# A helper program that keeps a file open or mapped, and the child-process
# plumbing that drives it, for the file tests here and in tests/session.
add_executable(file_holder_helper ${CMAKE_CURRENT_LIST_DIR}/file_holder_helper.cpp)
add_library(file_holder_process STATIC ${CMAKE_CURRENT_LIST_DIR}/file_holder_process.cpp)
target_include_directories(file_holder_process PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(file_holder_process
  PRIVATE "VELTRIN_FILE_HOLDER_HELPER=\"$<TARGET_FILE:file_holder_helper>\"")
add_dependencies(file_holder_process file_holder_helper)
set_target_properties(file_holder_helper file_holder_process PROPERTIES AUTOMOC OFF)

veltrin_add_test(exclusive_file_test ${CMAKE_CURRENT_LIST_DIR}/exclusive_file_test.cpp)
target_link_libraries(exclusive_file_test PRIVATE file_holder_process)
