# veltrin-publish builds an update server's folder from an installation folder.
add_executable(veltrin-publish ${CMAKE_CURRENT_LIST_DIR}/veltrin_publish.cpp)
target_link_libraries(veltrin-publish PRIVATE veltrin_core)
set_target_properties(veltrin-publish PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
