target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/internet_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_adapter_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_start_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_ini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_library_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_serial_posix.cpp
)
