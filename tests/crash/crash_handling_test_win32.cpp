// The crash handling as veltrin.exe arms it, seen from outside: a probe program
// faults in each way that matters, and the folder it ran in, its exit code and
// the dump it left tell what happened.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"
#include "tests/support/temp_folder.h"

namespace {

// After our filter returns 1 the system ends the process with the exception's code.
constexpr DWORD kAccessViolation = EXCEPTION_ACCESS_VIOLATION;
constexpr DWORD kStackOverflow = EXCEPTION_STACK_OVERFLOW;
constexpr DWORD kForeignFilterExit = 42;
constexpr DWORD kProbeDeadlineMs = 120000;
constexpr UINT kProbeHung = 99;

struct Child {
    DWORD processId = 0;
    DWORD mainThreadId = 0;
    DWORD exitCode = 0;
};

// Runs the probe in `folder` and waits for its end.
Child RunProbe(const TempFolder& folder, const std::string& arming, const std::string& fault) {
    std::wstring commandLine =
        L"\"" + platform::Widen(CRASH_PROBE_PATH) + L"\" " + platform::Widen(arming + " " + fault);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(platform::Widen(CRASH_PROBE_PATH).c_str(), commandLine.data(), nullptr,
                          nullptr, FALSE, 0, nullptr, platform::Widen(folder.Path()).c_str(),
                          &startup, &started)) {
        ADD_FAILURE() << "cannot start the probe: " << ::GetLastError();
        return {};
    }
    // A crash handler that fails can leave the process hanging, with its faulting
    // thread gone; that must fail the test, not stop it.
    if (::WaitForSingleObject(started.hProcess, kProbeDeadlineMs) == WAIT_TIMEOUT) {
        ADD_FAILURE() << "the probe did not end";
        ::TerminateProcess(started.hProcess, kProbeHung);
        ::WaitForSingleObject(started.hProcess, INFINITE);
    }
    Child child{started.dwProcessId, started.dwThreadId, 0};
    ::GetExitCodeProcess(started.hProcess, &child.exitCode);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return child;
}

std::vector<std::string> FilesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(value));
    return text;
}

std::string LocalDateTime(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
    return text;
}

uint32_t U32At(const std::string& bytes, std::size_t offset) {
    uint32_t value = 0;
    if (offset + sizeof value <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    }
    return value;
}

struct RecordedException {
    uint32_t threadId;
    uint32_t code;
};

// The exception stream of a minidump: the faulting thread and the exception's code.
std::optional<RecordedException> ExceptionIn(const std::string& dump) {
    constexpr uint32_t kExceptionStream = 6;
    const uint32_t streams = U32At(dump, 8);
    const uint32_t directory = U32At(dump, 12);
    for (uint32_t i = 0; i < streams; ++i) {
        const std::size_t entry = directory + i * 12u;
        if (U32At(dump, entry) == kExceptionStream) {
            const uint32_t stream = U32At(dump, entry + 8);
            return RecordedException{U32At(dump, stream), U32At(dump, stream + 8)};
        }
    }
    return std::nullopt;
}

enum class Thread { Main, Other };

struct ExpectedDump {
    Thread faultingThread;
    DWORD exceptionCode;
};

// Google Test checks on the one dump `folder` must hold after `child` crashed
// between `before` and `after`.
void ExpectOneDump(const TempFolder& folder, const Child& child, std::time_t before,
                   std::time_t after, const ExpectedDump& expected) {
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::regex pattern(
        "veltrin \\{([0-9A-F]{8})-([0-9A-F]{4,})-([0-9A-F]{4,})-([0-9A-F]{4,})-([0-9]{12})\\} "
        "Crash\\.DMP");
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(files[0], fields, pattern)) << files[0];

    const std::time_t seconds = static_cast<std::time_t>(std::stoul(fields[1], nullptr, 16));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(fields[2], Hex(child.processId));
    EXPECT_GE(fields[5].str(), LocalDateTime(before));
    EXPECT_LE(fields[5].str(), LocalDateTime(after));
    if (expected.faultingThread == Thread::Main) {
        EXPECT_EQ(fields[3], Hex(child.mainThreadId));
    } else {
        EXPECT_NE(fields[3], Hex(child.mainThreadId));
    }

    const std::string dump = ReadFileBytes(folder / files[0]);
    ASSERT_EQ(dump.substr(0, 4), "MDMP");
    const std::optional<RecordedException> exception = ExceptionIn(dump);
    ASSERT_TRUE(exception.has_value()) << "the dump records no exception";
    EXPECT_EQ(Hex(exception->threadId), fields[3].str()) << "the faulting thread, by the name";
    EXPECT_EQ(exception->code, expected.exceptionCode);
}

struct CrashCase {
    const char* name;
    // "basic": only the static-initialisation filter; "locked": start-up done;
    // "foreign-before-filter" / "foreign-before-lock": start-up done after other
    // code installed its own filter at that point.
    const char* arming;
    const char* fault;
    DWORD exitCode;
    bool dump;
    Thread faultingThread;
};

const CrashCase kCases[] = {
    {"MainThreadAccessViolation", "locked", "access-violation", kAccessViolation, true,
     Thread::Main},
    {"MainThreadStackOverflow", "locked", "stack-overflow", kStackOverflow, true, Thread::Main},
    {"WorkerAccessViolation", "locked", "worker-access-violation", kAccessViolation, true,
     Thread::Other},
    {"WorkerStackOverflow", "locked", "worker-stack-overflow", kStackOverflow, true, Thread::Other},
    {"TwoWorkersFaultAtOnce", "locked", "two-workers-access-violation", kAccessViolation, true,
     Thread::Other},
    {"BeforeLock", "basic", "access-violation", kAccessViolation, true, Thread::Main},
    {"ForeignFilterAfterLock", "locked", "foreign-filter", kAccessViolation, true, Thread::Main},
    {"ForeignFilterBeforeOurs", "foreign-before-filter", "access-violation", kAccessViolation, true,
     Thread::Main},
    {"ForeignFilterBeforeLock", "foreign-before-lock", "access-violation", kAccessViolation, true,
     Thread::Main},
    // Without the lock other code's filter takes over: the case that shows the
    // foreign filter really is installed when nothing stops it.
    {"ForeignFilterWithoutLock", "basic", "foreign-filter", kForeignFilterExit, false,
     Thread::Main},
};

class CrashHandlingTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlingTest, EndsAsArmed) {
    const CrashCase& row = GetParam();
    TempFolder folder;
    const std::time_t before = std::time(nullptr);
    const Child child = RunProbe(folder, row.arming, row.fault);
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(child.exitCode, row.exitCode) << std::hex << child.exitCode;
    if (row.dump) {
        ExpectOneDump(folder, child, before, after, {row.faultingThread, row.exitCode});
    } else {
        EXPECT_TRUE(FilesIn(folder).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashHandlingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CrashCase>& row) {
                             return std::string(row.param.name);
                         });

// With a debugger attached only the filter of start-up keeps out of its way: the
// one of static initialisation dumps all the same. The filters are called
// directly: while a debugger is attached, the system itself hands an unhandled
// exception to the debugger before any filter of the process sees it.
TEST(CrashFilterTest, OnlyTheDebuggerAwareFilterStandsAsideForADebugger) {
    TempFolder folder;
    const Child child = RunProbe(folder, "locked", "filters-with-debugger");
    // 10 + the debugger-aware filter's result + 2 × the basic filter's.
    EXPECT_EQ(child.exitCode, 10u + 0u + 2u * 1u);
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFileBytes(folder / files[0]).substr(0, 4), "MDMP");
}

// A process that writes two dumps grows the path in place: the second suffix goes
// behind the last dot, the one of the first dump's ".DMP".
TEST(CrashDumpPathTest, SecondDumpExtendsTheFirstName) {
    TempFolder folder;
    const Child child = RunProbe(folder, "locked", "dump-twice");
    ASSERT_EQ(child.exitCode, 0u);
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::string name = "\\{[0-9A-F]{8}-[0-9A-F]{4,}-[0-9A-F]{4,}-[0-9A-F]{4,}-[0-9]{12}\\}";
    const std::regex first("veltrin (" + name + ") Crash\\.DMP");
    const std::regex second("veltrin (" + name + ") Crash " + name + " Crash\\.DMP");
    std::smatch firstFields;
    std::smatch secondFields;
    const bool firstIsFirst = std::regex_match(files[0], firstFields, first);
    const std::string& firstFile = firstIsFirst ? files[0] : files[1];
    const std::string& secondFile = firstIsFirst ? files[1] : files[0];
    ASSERT_TRUE(std::regex_match(firstFile, firstFields, first)) << firstFile;
    ASSERT_TRUE(std::regex_match(secondFile, secondFields, second)) << secondFile;
    EXPECT_EQ(firstFields[1], secondFields[1]);
    EXPECT_EQ(ReadFileBytes(folder / secondFile).substr(0, 4), "MDMP");
}

}  // namespace
