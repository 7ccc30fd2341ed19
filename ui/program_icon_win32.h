#pragma once
// The program icon, icon resource 128 of the executable. Window thread.
#include "platform/win32/windows_api.h"

// Shared by the system: never destroyed by us.
using ProgramIcon = HICON;

ProgramIcon LoadProgramIcon();
// The same icon in the size the system uses for small icons (title, tray).
ProgramIcon LoadSmallProgramIcon();
