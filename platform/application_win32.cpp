#include "platform/win32/windows_api.h"

// GDI+ needs the property types that a lean windows.h leaves out.
#include <objidl.h>

#include <commctrl.h>
#include <gdiplus.h>

#include "platform/application.h"
#include "platform/module_path.h"

namespace platform {
namespace {

ULONG_PTR g_gdiplusToken = 0;

}  // namespace

// Windows keeps each thread's message queue itself: nothing to hold here.
struct CWinApp::Toolkit {};

CWinApp::CWinApp() = default;

CWinApp::~CWinApp() = default;

int CWinApp::Run(int, char**) {
    // Pins the program's own path before anything can rename its file.
    GetModuleFileName();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    InitInstance();
    return ExitInstance();
}

void StartPictureSupport() {
    const Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);
}

void StopPictureSupport() {
    if (g_gdiplusToken == 0) return;
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
}

}  // namespace platform
