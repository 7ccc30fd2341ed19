veltrin_add_test(session_tests
  ${CMAKE_CURRENT_LIST_DIR}/driver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ledger_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest_test.cpp
)
