#pragma once
// The application object: owns the GUI toolkit for the process and runs the
// start-up and shut-down roles a subclass overrides.
#include <memory>

namespace platform {

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Main thread: creates the toolkit, calls InitInstance, then ExitInstance, and
    // returns ExitInstance's result as the process exit code.
    int Run(int argc, char** argv);

    // Start-up. Returning true would enter a message loop of the application's own;
    // this program never does.
    virtual bool InitInstance();
    // Shut-down; returns the process exit code.
    virtual int ExitInstance();

private:
    // The toolkit's own state for the life of the run.
    struct Toolkit;
    std::unique_ptr<Toolkit> m_toolkit;
};

// Main thread. Starts the toolkit's picture decoding (GDI+ on Windows; Qt's
// comes up with Qt itself) until StopPictureSupport.
void StartPictureSupport();
void StopPictureSupport();

}  // namespace platform
