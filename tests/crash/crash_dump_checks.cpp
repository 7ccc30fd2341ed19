/*
 * Judges a crashed child from outside, by its wait status and by what it left in its folder.
 * ExpectCrashOutcome checks the status first, then either requires an empty folder or passes the
 * details on to ExpectOneCrashDump. That function splits the file name with ParseDumpName, holds
 * the fields against the test's clock and the child's pid, and turns to the debugger last.
 */
#include "tests/crash/crash_dump_checks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "tests/crash/crash_probe_runner.h"

namespace {

// Four digits are a minimum, not a limit: 255 gives "00FF", while 0x12345 keeps all five digits.
std::string Hex4(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lX", value);
    return text;
}

// The local date as one number, year first: tm_year 124, tm_mon 2 and tm_mday 5 give 240305.
int LocalDate(time_t when) {
    tm local{};
    localtime_r(&when, &local);
    return (local.tm_year % 100) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// As the debugger prints it.
std::string SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGSYS:
            return "SIGSYS";
        default:
            return std::to_string(signal);
    }
}

}  // namespace

// Names come in whatever order the directory yields them, so a caller that holds several must
// sort.
std::vector<std::string> FilesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::optional<DumpName> ParseDumpName(const std::string& text) {
    std::size_t at = 0;
    // Takes the longest run of `digits` up to `maximum` and moves the shared `at` past it and past
    // `end`. An `end` of 0 means no separator follows.
    auto take = [&](std::size_t minimum, std::size_t maximum, const char* digits,
                    char end) -> std::optional<std::string> {
        const std::size_t start = at;
        while (at < text.size() && at - start < maximum &&
               std::string_view(digits).find(text[at]) != std::string_view::npos) {
            ++at;
        }
        const std::size_t length = at - start;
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
    auto process = take(4, 8, hex, '-');
    auto thread = take(4, 8, hex, '-');
    auto random = take(4, 8, hex, '-');
    // No separator stands between date and time; only the fixed width of six splits "240305142530"
    // into "240305" and "142530".
    auto date = take(6, 6, decimal, 0);
    auto time = take(6, 6, decimal, '}');
    if (!seconds || !process || !thread || !random || !date || !time) {
        return std::nullopt;
    }
    // `at` is now just past the closing brace, so the length counts both braces: 38 for the
    // shortest name.
    return DumpName{*seconds, *process, *thread, *random, *date, *time, at};
}

void ExpectOneCrashDump(const TempFolder& folder, const ExpectedDump& expected) {
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string prefix = "veltrin ";
    ASSERT_EQ(files[0].rfind(prefix, 0), 0u) << files[0];
    const std::optional<DumpName> name = ParseDumpName(files[0].substr(prefix.size()));
    ASSERT_TRUE(name.has_value()) << files[0];
    // The suffix must be all that remains, so a name grown by a second dump fails here.
    EXPECT_EQ(files[0].substr(prefix.size() + name->length), " Crash.DMP");
    const long seconds = std::stol(name->seconds, nullptr, 16);
    // The test's clock and the handler's may be read at different granularities,
    // so a second's slack either side.
    EXPECT_GE(seconds, static_cast<long>(static_cast<uint32_t>(expected.before)) - 1);
    EXPECT_LE(seconds, static_cast<long>(static_cast<uint32_t>(expected.after)) + 1);
    EXPECT_EQ(name->process, Hex4(expected.pid));
    // On Linux the main thread's id equals the process id, so equality must hold for a main-thread
    // crash and fail for any other.
    EXPECT_EQ(name->thread == Hex4(expected.pid), expected.onMainThread) << name->thread;
    EXPECT_LE(std::stol(name->random, nullptr, 16), 0x7FFF);
    const int date = std::stoi(name->date);
    // Either date will do, since midnight may pass during the run.
    EXPECT_TRUE(date == LocalDate(expected.before) || date == LocalDate(expected.after)) << date;
    EXPECT_LT(std::stoi(name->time), 240000);

    const std::string dump = folder / files[0];
    EXPECT_EQ(ReadFileBytes(dump).substr(0, 4), "MDMP");
    // The name and signature checks above still count on a machine without lldb.
    if (!DebuggerAvailable()) {
        GTEST_SKIP() << "lldb is not installed; the dump's contents are not checked";
    }
    const std::string backtrace = DebuggerBacktrace(dump, expected.program);
    EXPECT_NE(backtrace.find("stop reason = signal " + SignalName(expected.signal)),
              std::string::npos)
        << backtrace;
    EXPECT_NE(backtrace.find(expected.faultingFunction), std::string::npos) << backtrace;
}

void ExpectCrashOutcome(const ChildResult& result, const ExpectedCrash& expected,
                        const TempFolder& folder, time_t before, time_t after,
                        const std::string& program) {
    // A handled crash ends in a normal exit, such as 139 for SIGSEGV (128 + 11); otherwise the
    // signal itself must have killed the child.
    if (expected.exitStatus != 0) {
        ASSERT_TRUE(WIFEXITED(result.status)) << "status " << result.status;
        EXPECT_EQ(WEXITSTATUS(result.status), expected.exitStatus);
    } else {
        ASSERT_TRUE(WIFSIGNALED(result.status)) << "status " << result.status;
        EXPECT_EQ(WTERMSIG(result.status), expected.signal);
    }
    if (expected.traced) {
        EXPECT_EQ(result.signalSeenByTracer, expected.signal);
    }
    if (!expected.dump) {
        const std::vector<std::string> files = FilesIn(folder);
        // The message is evaluated only on failure, when `files` has a front element.
        EXPECT_TRUE(files.empty()) << files.front();
        return;
    }
    ExpectOneCrashDump(folder, {result.pid, before, after, expected.onMainThread, expected.signal,
                                expected.faultingFunction, program});
}
