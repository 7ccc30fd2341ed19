#include <cstdlib>

#include "app/the_app.h"
#include "platform/win32/windows_api.h"

// The program takes no arguments: the C runtime's are passed on as they are.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunTheApp(__argc, __argv); }
