#include "app/veltrin_app.h"

#include "crash/crash_filters.h"
#include "crash/crash_signals.h"
#include "http/socket_init.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/trace.h"
#include "resources/strings.h"
#include "ui/veltrin_dlg.h"

// Nothing here registers with a restart manager, creates a shell manager or names a
// settings key: the program relies on none of them. It asks for no administrator
// rights either; it needs write access to its own folder and nothing more.
bool CVeltrinApp::InitInstance() {
    CWinApp::InitInstance();
    platform::OutputDebugString("sTART1111\n");
    platform::StartPictureSupport();
    platform::OutputDebugString("End1111\n");
    if (!InitSockets()) {
        platform::AfxMessageBox(kSocketsInitFailedText);
        return false;
    }
    crash::SetUnhandledExceptionFilter(DebuggerAwareCrashFilter);
    LockCrashFilter();
    RunUpdateWindow();
    return false;
}

bool CVeltrinApp::InitSockets() { return !http::AfxSocketInit(); }

void CVeltrinApp::RunUpdateWindow() {
    CVeltrinDlg dialog(platform::ProgramFolder());
    dialog.DoModal();
}

// Also after a start-up that failed: the picture support came up before.
int CVeltrinApp::ExitInstance() {
    platform::StopPictureSupport();
    return CWinApp::ExitInstance();
}
