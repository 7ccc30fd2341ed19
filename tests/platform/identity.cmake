veltrin_add_test(platform_identity_tests
  ${CMAKE_CURRENT_LIST_DIR}/internet_session_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_start_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_ini_test.cpp
)
