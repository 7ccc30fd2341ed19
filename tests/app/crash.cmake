add_executable(crash_probe ${CMAKE_CURRENT_LIST_DIR}/crash_probe.cpp)
target_link_libraries(crash_probe PRIVATE veltrin_core)

add_library(crash_foreign_handler MODULE ${CMAKE_CURRENT_LIST_DIR}/crash_foreign_handler.cpp)

veltrin_add_test(crash_handling_test
  ${CMAKE_CURRENT_LIST_DIR}/crash_handling_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_probe_runner.cpp)
target_compile_definitions(crash_handling_test PRIVATE
  CRASH_PROBE_PATH="$<TARGET_FILE:crash_probe>"
  CRASH_FOREIGN_HANDLER_PATH="$<TARGET_FILE:crash_foreign_handler>")
add_dependencies(crash_handling_test crash_probe crash_foreign_handler)
