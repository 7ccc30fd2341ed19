add_executable(install_zlib ${CMAKE_CURRENT_LIST_DIR}/install_zlib.cpp)
target_link_libraries(install_zlib PRIVATE veltrin_core ZLIB::ZLIB)
set_target_properties(install_zlib PROPERTIES AUTOMOC OFF)
