#include "app/crash_filters.h"
#include "app/veltrin_app.h"
#include "platform/crash_signals.h"

namespace {

// Armed before the application object exists, so a fault during start-up
// still leaves a dump.
const bool g_basicCrashFilterInstalled =
    (platform::SetUnhandledExceptionFilter(BasicCrashFilter), true);

}  // namespace

CVeltrinApp theApp;

int main(int argc, char** argv) {
    (void)g_basicCrashFilterInstalled;
    return theApp.Run(argc, argv);
}
