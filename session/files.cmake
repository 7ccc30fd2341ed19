target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_installation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payload_inflate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stale_file_sweep.cpp
)
