// The crash handling as the program arms it, seen from outside: a probe program
// faults in each way that matters, and the folder it ran in, its exit status, a
// tracer and lldb tell what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/crash_probe_runner.h"
#include "tests/support/temp_folder.h"

namespace {

// After a dump the process ends with 128 + the signal, through a normal exit.
constexpr int QuietExit(int signal) { return 128 + signal; }
// Differs from 128 + the signal, which is 139 for SIGSEGV and 134 for SIGABRT, so the status alone
// tells whose handler ended the process.
constexpr int kForeignHandlerExit = 42;

// One row is one run of the probe. The fields after traced are expectations, apart from
// exitStatus, which also decides whether the run may leave a core file.
struct CrashCase {
    const char* name;
    const char* armed;  // "basic": only the static-initialisation filter; "locked": start-up done
    const char* fault;
    bool traced;
    int signal;      // the fault's signal
    int exitStatus;  // the expected exit status, or 0 when the signal itself ends the process
    bool dump;
    bool onMainThread;
    // May be null only where dump is false: the test returns before it searches the backtrace for
    // this name.
    const char* faultingFunction;
};

// Some rows work as pairs. A traced null write still leaves a dump before the lock, but after it
// the signal itself ends the process and the folder stays empty. A library that replaces the
// handlers wins before the lock and changes nothing after it.
const CrashCase kCases[] = {
    {"MainThreadNullWrite", "locked", "null-write", false, SIGSEGV, QuietExit(SIGSEGV), true, true,
     "probe::CrashByNullWrite"},
    {"WorkerNullWrite", "locked", "worker-null-write", false, SIGSEGV, QuietExit(SIGSEGV), true,
     false, "probe::CrashByNullWrite"},
    {"Abort", "locked", "abort", false, SIGABRT, QuietExit(SIGABRT), true, true,
     "probe::CrashByAbort"},
    {"WorkerStackOverflow", "locked", "worker-stack-overflow", false, SIGSEGV, QuietExit(SIGSEGV),
     true, false, "probe::OverflowStack"},
    {"TwoWorkersFaultAtOnce", "locked", "two-workers-null-write", false, SIGSEGV,
     QuietExit(SIGSEGV), true, false, "probe::CrashByNullWrite"},
    {"LibraryReplacesHandlersAfterLock", "locked", "foreign-handler", false, SIGSEGV,
     QuietExit(SIGSEGV), true, true, "probe::CrashByNullWrite"},
    {"LibraryReplacesHandlersBeforeLock", "basic", "foreign-handler", false, SIGSEGV,
     kForeignHandlerExit, false, true, nullptr},
    {"BeforeLock", "basic", "null-write", false, SIGSEGV, QuietExit(SIGSEGV), true, true,
     "probe::CrashByNullWrite"},
    {"BeforeLockTraced", "basic", "null-write", true, SIGSEGV, QuietExit(SIGSEGV), true, true,
     "probe::CrashByNullWrite"},
    {"AfterLockTraced", "locked", "null-write", true, SIGSEGV, 0, false, true, nullptr},
};

// Returns bare names in whatever order the directory yields them, so a caller that expects several
// must sort.
std::vector<std::string> FilesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The fields of a dump name "{%08X-%04X-%04X-%04X-%06d%06d}" at the start of
// `text`, as printed; nullopt when the text does not start with one.
struct DumpName {
    std::string seconds, process, thread, random, date, time;
    std::size_t length;
};

// Reads the fields from left to right with one shared position. For
// "{0000ABCD-01F4-01F5-0007-010203040506} Crash.DMP" the date is "010203", the time "040506" and
// length 38, the index just behind the closing brace, from which callers check the rest of the
// name.
std::optional<DumpName> ParseDumpName(const std::string& text) {
    std::size_t at = 0;
    auto take = [&](std::size_t minimum, std::size_t maximum, const char* digits,
                    char end) -> std::optional<std::string> {
        const std::size_t start = at;
        while (at < text.size() && at - start < maximum &&
               std::string_view(digits).find(text[at]) != std::string_view::npos) {
            ++at;
        }
        const std::size_t length = at - start;
        // A field that goes on past its maximum fails here, since the next character is then not
        // the separator. The comparison also steps over the separator; an end of 0 means there is
        // none, as between date and time.
        if (length < minimum || (end != 0 && (at >= text.size() || text[at++] != end))) {
            return std::nullopt;
        }
        return text.substr(start, length);
    };
    const char* hex = "0123456789ABCDEF";
    const char* decimal = "0123456789";
    if (text.empty() || text[at++] != '{') {
        return std::nullopt;
    }
    auto seconds = take(8, 8, hex, '-');
    // The format's 04 is a minimum width: process 500 prints as 01F4, but 70000 needs five digits,
    // 11170.
    auto process = take(4, 8, hex, '-');
    auto thread = take(4, 8, hex, '-');
    auto random = take(4, 8, hex, '-');
    auto date = take(6, 6, decimal, 0);
    auto time = take(6, 6, decimal, '}');
    if (!seconds || !process || !thread || !random || !date || !time) {
        return std::nullopt;
    }
    return DumpName{*seconds, *process, *thread, *random, *date, *time, at};
}

// Must print as the dump name does, with upper-case digits and at least four of them, because the
// results are compared as text.
std::string Hex4(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lX", value);
    return text;
}

// Gives the date as the number yymmdd. With tm_year 109, tm_mon 2 and tm_mday 5 it is 90305; the
// leading zero of "090305" is lost on the other side too, where the field goes through stoi.
int LocalDate(time_t when) {
    tm local{};
    localtime_r(&when, &local);
    return (local.tm_year % 100) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Knows just the two signals that the table uses; a row with another one needs its name added
// here.
const char* SignalName(int signal) { return signal == SIGABRT ? "SIGABRT" : "SIGSEGV"; }

class CrashHandlingTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlingTest, EndsAsArmed) {
    const CrashCase& row = GetParam();
    TempFolder folder;
    ProbeOptions options;
    options.arguments = {row.armed, row.fault};
    // The probe takes the library's path as a further argument and loads it before faulting.
    if (std::string(row.fault) == "foreign-handler") {
        options.arguments.emplace_back(CRASH_FOREIGN_HANDLER_PATH);
    }
    options.traced = row.traced;
    // Where a normal exit is expected, a core file is allowed, so that dying by the signal could
    // show up as an extra file. Where the signal is expected to end the process, a core would
    // spoil the check for an empty folder.
    options.allowCoreFile = row.exitStatus != 0;
    const time_t before = time(nullptr);
    const ProbeResult result = RunProbe(folder.Path(), options);
    const time_t after = time(nullptr);

    if (row.exitStatus != 0) {
        ASSERT_TRUE(WIFEXITED(result.status)) << "status " << result.status;
        EXPECT_EQ(WEXITSTATUS(result.status), row.exitStatus);
    } else {
        ASSERT_TRUE(WIFSIGNALED(result.status)) << "status " << result.status;
        EXPECT_EQ(WTERMSIG(result.status), row.signal);
    }
    if (row.traced) {
        EXPECT_EQ(result.signalSeenByTracer, row.signal);
    }
    const std::vector<std::string> files = FilesIn(folder);
    if (!row.dump) {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(files.empty()) << files.front();
        return;
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string prefix = "veltrin ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(files[0].rfind(prefix, 0), 0u) << files[0];
    const std::optional<DumpName> name = ParseDumpName(files[0].substr(prefix.size()));
    ASSERT_TRUE(name.has_value()) << files[0];
    EXPECT_EQ(files[0].substr(prefix.size() + name->length), " Crash.DMP");
    // Eight hex digits hold 32 bits, so the clock values are cut to the same width before the
    // comparison.
    const long seconds = std::stol(name->seconds, nullptr, 16);
    // The test's clock and the handler's may be read at different granularities,
    // so a second's slack either side.
    EXPECT_GE(seconds, static_cast<long>(static_cast<uint32_t>(before)) - 1);
    EXPECT_LE(seconds, static_cast<long>(static_cast<uint32_t>(after)) + 1);
    EXPECT_EQ(name->process, Hex4(result.pid));
    // On Linux the main thread's id equals the process id, so equality means that the main thread
    // faulted.
    EXPECT_EQ(name->thread == Hex4(result.pid), row.onMainThread) << name->thread;
    EXPECT_LE(std::stol(name->random, nullptr, 16), 0x7FFF);
    const int date = std::stoi(name->date);
    // The run may cross midnight, so the date at either end counts.
    EXPECT_TRUE(date == LocalDate(before) || date == LocalDate(after)) << date;
    // The time is read as the number hhmmss, whose largest ordinary value is 235959.
    EXPECT_LT(std::stoi(name->time), 240000);

    const std::string dump = folder / files[0];
    EXPECT_EQ(ReadFileBytes(dump).substr(0, 4), "MDMP");
    // The name and the file's signature are already checked by now; without lldb only the
    // backtrace is left out.
    if (!DebuggerAvailable()) {
        GTEST_SKIP() << "lldb is not installed; the dump's contents are not checked";
    }
    const std::string backtrace = DebuggerBacktrace(dump);
    EXPECT_NE(backtrace.find(std::string("stop reason = signal ") + SignalName(row.signal)),
              std::string::npos)
        << backtrace;
    EXPECT_NE(backtrace.find(row.faultingFunction), std::string::npos) << backtrace;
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
    const ProbeResult result = RunProbe(folder.Path(), options);
    ASSERT_TRUE(WIFEXITED(result.status));
    ASSERT_EQ(WEXITSTATUS(result.status), 0);

    std::vector<std::string> files = FilesIn(folder);
    // A space sorts before a dot, so after sorting files[1] is the first dump and files[0] the one
    // with the grown name.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    // "veltrin {A} Crash {B} Crash.DMP" sorts before "veltrin {A} Crash.DMP".
    const std::string prefix = "veltrin ";
    const std::optional<DumpName> first = ParseDumpName(files[1].substr(prefix.size()));
    ASSERT_TRUE(first.has_value()) << files[1];
    // Taken from the first dump and looked for in the second, which must repeat it unchanged
    // before adding its own.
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
