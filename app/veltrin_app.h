#pragma once
// The application object: prepares the process, arms the crash handling and runs
// the update window once.
#include "platform/application.h"

class CVeltrinApp : public platform::CWinApp {
public:
    bool InitInstance() override;
    int ExitInstance() override;

protected:
    // The network layer's start-up; false when no request can be made.
    virtual bool InitSockets();
    // Runs the update window modally until it ends.
    virtual void RunUpdateWindow();
};
