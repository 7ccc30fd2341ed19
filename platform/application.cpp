/*
 * Default application roles: no message loop, and exit code 0.
 */
#include "platform/application.h"

namespace platform {

bool CWinApp::InitInstance() { return false; }

int CWinApp::ExitInstance() { return 0; }

}  // namespace platform
