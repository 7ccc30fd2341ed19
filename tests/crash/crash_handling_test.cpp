// The crash handling as the program arms it, seen from outside: a probe program
// faults in each way that matters, and the folder it ran in, its exit status, a
// tracer and lldb tell what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/crash/crash_dump_checks.h"
#include "tests/crash/crash_probe_runner.h"
#include "tests/support/temp_folder.h"

namespace {

// After a dump the process ends with 128 + the signal, through a normal exit.
constexpr int QuietExit(int signal) { return 128 + signal; }
constexpr int kForeignHandlerExit = 42;

struct CrashCase {
    const char* name;
    // "basic": only the static-initialisation filter; "locked": start-up done;
    // "replaced-before-filter" / "replaced-before-lock": start-up done after a
    // library replaced the handlers at that point.
    const char* arming;
    const char* fault;
    const char* library;  // the library the probe loads, if any
    bool traced;
    int signal;      // the fault's signal
    int exitStatus;  // the expected exit status, or 0 when the signal itself ends the process
    bool dump;
    bool onMainThread;
    const char* faultingFunction;
};

const char* const kForeign = CRASH_FOREIGN_HANDLER_PATH;
const char* const kThreadLibrary = CRASH_LIBRARY_THREAD_PATH;

const CrashCase kCases[] = {
    {"MainThreadNullWrite", "locked", "null-write", nullptr, false, SIGSEGV, QuietExit(SIGSEGV),
     true, true, "probe::CrashByNullWrite"},
    {"Abort", "locked", "abort", nullptr, false, SIGABRT, QuietExit(SIGABRT), true, true,
     "probe::CrashByAbort"},
    {"BusError", "locked", "bus-error", nullptr, false, SIGBUS, QuietExit(SIGBUS), true, true,
     "probe::CrashByBusError"},
    {"IllegalInstruction", "locked", "illegal-instruction", nullptr, false, SIGILL,
     QuietExit(SIGILL), true, true, "probe::CrashByIllegalInstruction"},
    {"DivideByZero", "locked", "divide-by-zero", nullptr, false, SIGFPE, QuietExit(SIGFPE), true,
     true, "probe::CrashByDivideByZero"},
    {"BadSystemCall", "locked", "bad-system-call", nullptr, false, SIGSYS, QuietExit(SIGSYS), true,
     true, "probe::CrashByBadSystemCall"},
    {"WorkerNullWrite", "locked", "worker-null-write", nullptr, false, SIGSEGV, QuietExit(SIGSEGV),
     true, false, "probe::CrashByNullWrite"},
    {"WorkerStackOverflow", "locked", "worker-stack-overflow", nullptr, false, SIGSEGV,
     QuietExit(SIGSEGV), true, false, "probe::OverflowStack"},
    {"LibraryThreadStackOverflow", "locked", "library-thread-stack-overflow", kThreadLibrary, false,
     SIGSEGV, QuietExit(SIGSEGV), true, false, "probe::OverflowStack"},
    {"LibraryThreadStackOverflowBeforeLock", "basic", "library-thread-stack-overflow",
     kThreadLibrary, false, SIGSEGV, QuietExit(SIGSEGV), true, false, "probe::OverflowStack"},
    {"TwoWorkersFaultAtOnce", "locked", "two-workers-null-write", nullptr, false, SIGSEGV,
     QuietExit(SIGSEGV), true, false, "probe::CrashByNullWrite"},
    {"LibraryReplacesHandlersAfterLock", "locked", "foreign-handler", kForeign, false, SIGSEGV,
     QuietExit(SIGSEGV), true, true, "probe::CrashByNullWrite"},
    {"LibraryReplacedHandlersBeforeFilter", "replaced-before-filter", "null-write", kForeign, false,
     SIGSEGV, QuietExit(SIGSEGV), true, true, "probe::CrashByNullWrite"},
    {"LibraryReplacedHandlersBeforeLock", "replaced-before-lock", "null-write", kForeign, false,
     SIGSEGV, QuietExit(SIGSEGV), true, true, "probe::CrashByNullWrite"},
    {"LibraryReplacesHandlersWithoutLock", "basic", "foreign-handler", kForeign, false, SIGSEGV,
     kForeignHandlerExit, false, true, nullptr},
    {"BeforeLock", "basic", "null-write", nullptr, false, SIGSEGV, QuietExit(SIGSEGV), true, true,
     "probe::CrashByNullWrite"},
    {"BeforeLockTraced", "basic", "null-write", nullptr, true, SIGSEGV, QuietExit(SIGSEGV), true,
     true, "probe::CrashByNullWrite"},
    {"AfterLockTraced", "locked", "null-write", nullptr, true, SIGSEGV, 0, false, true, nullptr},
};

class CrashHandlingTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlingTest, EndsAsArmed) {
    const CrashCase& row = GetParam();
    TempFolder folder;
    ProbeOptions options;
    options.arguments = {row.arming, row.fault};
    if (row.library != nullptr) {
        options.arguments.emplace_back(row.library);
    }
    options.traced = row.traced;
    options.allowCoreFile = row.exitStatus != 0;
    const time_t before = time(nullptr);
    const ChildResult result = RunProbe(folder.Path(), options);
    const time_t after = time(nullptr);

    ExpectCrashOutcome(
        result,
        {row.traced, row.signal, row.exitStatus, row.dump, row.onMainThread, row.faultingFunction},
        folder, before, after, CRASH_PROBE_PATH);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashHandlingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CrashCase>& row) {
                             return std::string(row.param.name);
                         });

// A process that writes two dumps grows the path in place: the second suffix goes
// behind the last dot, the one of the first dump's ".DMP".
TEST(CrashDumpPathTest, SecondDumpExtendsTheFirstName) {
    TempFolder folder;
    ProbeOptions options;
    options.arguments = {"locked", "dump-twice"};
    const ChildResult result = RunProbe(folder.Path(), options);
    ASSERT_TRUE(WIFEXITED(result.status));
    ASSERT_EQ(WEXITSTATUS(result.status), 0);

    std::vector<std::string> files = FilesIn(folder);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    // "veltrin {A} Crash {B} Crash.DMP" sorts before "veltrin {A} Crash.DMP".
    const std::string prefix = "veltrin ";
    const std::optional<DumpName> first = ParseDumpName(files[1].substr(prefix.size()));
    ASSERT_TRUE(first.has_value()) << files[1];
    const std::string firstName = files[1].substr(prefix.size(), first->length);
    EXPECT_EQ(files[1], prefix + firstName + " Crash.DMP");
    const std::string grown = prefix + firstName + " Crash ";
    ASSERT_EQ(files[0].rfind(grown, 0), 0u) << files[0];
    const std::optional<DumpName> second = ParseDumpName(files[0].substr(grown.size()));
    ASSERT_TRUE(second.has_value()) << files[0];
    EXPECT_EQ(files[0].substr(grown.size() + second->length), " Crash.DMP");
    EXPECT_EQ(ReadFileBytes(folder / files[0]).substr(0, 4), "MDMP");
}

}  // namespace
