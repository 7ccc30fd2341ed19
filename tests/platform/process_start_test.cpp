#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

void WriteProgram(const std::string& path, const std::string& content, mode_t mode) {
    WriteFileBytes(path, content);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Records what the program was given and how it runs: the argument count, the
// first argument, whether it leads its own session, and its standard input.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/record.txt\"\n"
    "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
    "printf '%s\\n[%s]\\n%s\\n%s\\n' \"$#\" \"$1\" \"$([ \"$sid\" = \"$$\" ] && echo leader)\" "
    "\"$(readlink /proc/$$/fd/0)\" > \"$out\"\n";

TEST(StartProgram, PassesExactlyTheOneParameterToADetachedProgram) {
    TempFolder folder;
    const std::string program = folder / "lobby";
    WriteProgram(program, kRecorder, 0755);

    const platform::ErrorOr<pid_t> started =
        platform::StartProgram(program, " zelgame0123456789AB");
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_EQ(WaitForExit(*started), 0);
    EXPECT_EQ(ReadFileBytes(folder / "record.txt"),
              "1\n[ zelgame0123456789AB]\nleader\n/dev/null\n");
}

TEST(StartProgram, ReportsWhyAProgramCouldNotBeStarted) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        mode_t mode;
        int error;
    };
    const Case cases[] = {
        {"missing program", nullptr, 0, ENOENT},
        {"not executable", kRecorder, 0644, EACCES},
        {"not a program format",
         "\x7f"
         "ELF garbage",
         0755, ENOEXEC},
    };
    for (const Case& test : cases) {
        TempFolder folder;
        const std::string program = folder / "lobby";
        if (test.content) WriteProgram(program, test.content, test.mode);
        const platform::ErrorOr<pid_t> started = platform::StartProgram(program, " zelgame");
        EXPECT_FALSE(started) << test.name;
        EXPECT_EQ(started.error(), std::error_code(test.error, std::generic_category()))
            << test.name;
        EXPECT_FALSE(PathExists(folder / "record.txt")) << test.name;
    }
}

// The started program must finish its work after the process that started it
// has ended, as the lobby does after the updater exits.
TEST(StartProgram, StartedProgramOutlivesTheStarter) {
    TempFolder folder;
    const std::string program = folder / "lobby";
    WriteProgram(program, "#!/bin/sh\nsleep 1\necho \"$1\" > \"$(dirname \"$0\")/late.txt\"\n",
                 0755);

    const pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        _exit(platform::StartProgram(program, " zelgame") ? 0 : 1);
    }
    ASSERT_EQ(WaitForExit(starter), 0);

    // Generous, so a loaded machine does not fail the test; it only bounds a hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFileBytes(folder / "late.txt") != " zelgame\n" &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFileBytes(folder / "late.txt"), " zelgame\n");
}

}  // namespace
