#pragma once
// Windows' own header for code that also calls our platform layer: without the
// macros that would rename the layer's functions named after Windows' calls
// (the W calls themselves are spelled out where they are meant).
#include <windows.h>

#undef GetModuleFileName
#undef GetPrivateProfileInt
#undef OutputDebugString
#undef WritePrivateProfileString
