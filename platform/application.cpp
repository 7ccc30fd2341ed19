#include "platform/application.h"

#include <curl/curl.h>

#include <QApplication>

#include "platform/internet_error.h"
#include "platform/module_path.h"

namespace platform {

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
    m_toolkit = std::make_unique<QApplication>(argc, argv);
    // The program ends when its dialog ends, never because a window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    InitInstance();
    int exitCode = ExitInstance();
    m_toolkit.reset();
    return exitCode;
}

bool CWinApp::InitInstance() { return false; }

int CWinApp::ExitInstance() { return 0; }

std::error_code AfxSocketInit() {
    const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result == CURLE_OK ? std::error_code() : CurlError(result);
}

}  // namespace platform
