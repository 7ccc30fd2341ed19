# Cross-compiles the Windows program on Debian with mingw-w64 (the POSIX thread
# model, which GCC needs for std::thread). The libraries built from Debian's
# sources by scripts/setup-windows live under VELTRIN_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(VELTRIN_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win-deps/prefix" CACHE PATH
    "Prefix of the Windows builds of libcurl, TinyXML and libsodium")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VELTRIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
