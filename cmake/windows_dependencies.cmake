# The Windows program's libraries: zlib from Debian's mingw-w64 package; libcurl,
# TinyXML and libsodium built from Debian's sources by scripts/setup-windows into
# VELTRIN_WINDOWS_DEPS. Everything links statically, so the program needs only
# Windows' own DLLs.
# Static archives only: pkg-config's "-lz" must not resolve to zlib's import
# library, which would make the program need zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ENV{PKG_CONFIG_LIBDIR} "${VELTRIN_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(CURL::libcurl ALIAS PkgConfig::CURL)
# libsodium's headers import their symbols from a DLL unless told it is static.
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)

enable_language(RC)

# The W calls everywhere: text is UTF-8 inside and UTF-16 at every Windows call.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
add_link_options(-static)

# Test programs run under wine, each in the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
