#include "app/the_app.h"

#include "crash/crash_filters.h"
#include "crash/crash_signals.h"

namespace {

// Armed before the application object exists, so a fault during start-up
// still leaves a dump.
const bool g_basicCrashFilterInstalled =
    (crash::SetUnhandledExceptionFilter(BasicCrashFilter), true);

}  // namespace

CVeltrinApp theApp;

int RunTheApp(int argc, char** argv) {
    (void)g_basicCrashFilterInstalled;
    return theApp.Run(argc, argv);
}
