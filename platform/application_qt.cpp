#include <QApplication>

#include "platform/application.h"
#include "platform/module_path.h"

namespace platform {

struct CWinApp::Toolkit {
    Toolkit(int& argc, char** argv) : application(argc, argv) {}
    QApplication application;
};

CWinApp::CWinApp() = default;

CWinApp::~CWinApp() = default;

int CWinApp::Run(int argc, char** argv) {
    // Pins the program's own path before anything can rename its file.
    GetModuleFileName();
    // The window is laid out in device pixels; desktop scaling would blur the
    // pictures and move every control off its picture.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "1");
    m_toolkit = std::make_unique<Toolkit>(argc, argv);
    // The program ends when its dialog ends, never because a window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    InitInstance();
    int exitCode = ExitInstance();
    m_toolkit.reset();
    return exitCode;
}

void StartPictureSupport() {}

void StopPictureSupport() {}

}  // namespace platform
