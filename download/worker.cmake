target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/download_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_escape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_escape.h
)
