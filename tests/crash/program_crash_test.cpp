// The crash handling of the real program, armed by its own start-up: veltrin runs
// with a test plugin that Qt loads while the toolkit starts, and that makes it
// fault on the test's order once start-up is done, or once the network layer has
// refused to start. The program carries nothing for this; the plugin and the
// refusal come from outside it, through Qt's plugin path and LD_PRELOAD.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/crash/crash_dump_checks.h"
#include "tests/crash/crash_probe_runner.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int QuietExit(int signal) { return 128 + signal; }
constexpr int kForeignHandlerExit = 42;
constexpr auto kStartUpBound = std::chrono::seconds(120);

struct ProgramCrashCase {
    const char* name;
    bool socketsRefused;  // libcurl's start-up fails: start-up stops before the lock
    bool foreignAtLoad;   // the plugin takes the fatal signals as Qt loads it
    const char* order;    // see tests/crash/crash_trigger_plugin.cpp
    bool traced;
    int signal;
    int exitStatus;  // or 0 when the signal itself ends the process
    bool dump;
    bool onMainThread;
    const char* faultingFunction;
};

const ProgramCrashCase kCases[] = {
    {"SegmentationFault", false, false, "main null-write", false, SIGSEGV, QuietExit(SIGSEGV), true,
     true, "probe::CrashByNullWrite"},
    {"Abort", false, false, "main abort", false, SIGABRT, QuietExit(SIGABRT), true, true,
     "probe::CrashByAbort"},
    {"BusError", false, false, "main bus-error", false, SIGBUS, QuietExit(SIGBUS), true, true,
     "probe::CrashByBusError"},
    {"IllegalInstruction", false, false, "main illegal-instruction", false, SIGILL,
     QuietExit(SIGILL), true, true, "probe::CrashByIllegalInstruction"},
    {"DivideByZero", false, false, "main divide-by-zero", false, SIGFPE, QuietExit(SIGFPE), true,
     true, "probe::CrashByDivideByZero"},
    {"BadSystemCall", false, false, "main bad-system-call", false, SIGSYS, QuietExit(SIGSYS), true,
     true, "probe::CrashByBadSystemCall"},
    {"PluginThreadStackOverflow", false, false, "plugin-thread stack-overflow", false, SIGSEGV,
     QuietExit(SIGSEGV), true, false, "probe::OverflowStack"},
    {"PluginTookTheSignalsBeforeTheLock", false, true, "main null-write", false, SIGSEGV,
     QuietExit(SIGSEGV), true, true, "probe::CrashByNullWrite"},
    {"PluginTakesTheSignalsAfterStartUp", false, false, "replace main null-write", false, SIGSEGV,
     QuietExit(SIGSEGV), true, true, "probe::CrashByNullWrite"},
    {"TracedAfterStartUp", false, false, "main null-write", true, SIGSEGV, 0, false, true, nullptr},
    {"SocketsRefused", true, false, "main null-write", false, SIGSEGV, QuietExit(SIGSEGV), true,
     true, "probe::CrashByNullWrite"},
    {"SocketsRefusedTraced", true, false, "main null-write", true, SIGSEGV, QuietExit(SIGSEGV),
     true, true, "probe::CrashByNullWrite"},
    {"SocketsRefusedLeavesTheSignalsUnlocked", true, false, "replace main null-write", false,
     SIGSEGV, kForeignHandlerExit, false, true, nullptr},
};

bool ReadLine(int fd) {
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n') {
            return true;
        }
    }
    return false;
}

class ProgramCrashTest : public testing::TestWithParam<ProgramCrashCase> {};

TEST_P(ProgramCrashTest, EndsAsStartUpArmedIt) {
    const ProgramCrashCase& row = GetParam();
    const char* binary = std::getenv("VELTRIN_BINARY");
    ASSERT_NE(binary, nullptr);
    TempFolder program;
    TempFolder current;
    std::filesystem::copy_file(binary, program / "veltrin");
    // A manifest that never comes keeps the window open, start-up done.
    testsupport::FaultServer server;
    testsupport::CannedReply silence;
    silence.delayBeforeHeaders = std::chrono::hours(1);
    server.Route("/download/Quilloupdate/update.xml", {silence});

    ChildOptions options;
    options.command = {program / "veltrin"};
    options.environment = {"VELTRIN_UPDATE_SERVER=" + server.Origin(), "QT_QPA_PLATFORM=offscreen",
                           std::string("QT_PLUGIN_PATH=") + CRASH_TRIGGER_PLUGIN_DIR,
                           "QT_QPA_GENERIC_PLUGINS=veltrincrashtrigger"};
    if (row.foreignAtLoad) {
        options.environment.emplace_back("VELTRIN_TEST_FOREIGN_HANDLERS=1");
    }
    if (row.socketsRefused) {
        options.environment.emplace_back(std::string("LD_PRELOAD=") + REFUSE_CURL_START_PATH);
        // The sanitizer build's runtime wants to be loaded first; the preloaded
        // library replaces no function of its own.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        options.environment.emplace_back(std::string("ASAN_OPTIONS=") +
                                         (sanitizer != nullptr ? sanitizer : "") +
                                         ":verify_asan_link_order=0");
        options.waitUntilReady = ReadLine;
    } else {
        options.waitUntilReady = [&server](int) {
            return server.WaitForRequests(1, kStartUpBound);
        };
    }
    options.order = std::string(row.order) + "\n";
    options.traced = row.traced;
    options.allowCoreFile = row.exitStatus != 0;
    const time_t before = time(nullptr);
    const ChildResult result = RunChild(current.Path(), options);
    const time_t after = time(nullptr);

    ASSERT_TRUE(result.ready);
    ExpectCrashOutcome(
        result,
        {row.traced, row.signal, row.exitStatus, row.dump, row.onMainThread, row.faultingFunction},
        current, before, after, program / "veltrin");
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramCrashTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProgramCrashCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
