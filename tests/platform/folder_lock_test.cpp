// One holder of a folder at a time, across processes; a holder that dies, by a
// kill included, lets go, and the programs a holder starts never inherit it.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/process_start.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr char kLockName[] = "update.lock";

platform::ErrorOr<platform::FolderLock> TryAcquire(const TempFolder& folder,
                                                   std::chrono::milliseconds wait = 0ms) {
    return platform::FolderLock::Acquire(folder.Path(), kLockName, wait);
}

// A child process that takes the folder, says so through a pipe, and waits to be
// killed.
pid_t StartHolder(const TempFolder& folder) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        auto lock = TryAcquire(folder);
        const char status = lock ? '1' : '0';
        if (write(ready[1], &status, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char status = 0;
    const bool held = read(ready[0], &status, 1) == 1 && status == '1';
    close(ready[0]);
    return held ? pid : -1;
}

TEST(FolderLock, IsRefusedAfterTheWaitWhileAnotherHolderHasTheFolder) {
    TempFolder folder;
    auto first = TryAcquire(folder);
    ASSERT_TRUE(first) << first.error().message();

    const auto start = std::chrono::steady_clock::now();
    auto second = TryAcquire(folder, 300ms);
    EXPECT_EQ(second.error(), std::errc::device_or_resource_busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(FolderLock, IsFreeOnceItsHolderLetsGoOrDies) {
    TempFolder folder;
    {
        auto held = TryAcquire(folder);
        ASSERT_TRUE(held);
    }
    ASSERT_TRUE(TryAcquire(folder)) << "a holder that let go still holds the folder";

    const pid_t holder = StartHolder(folder);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(TryAcquire(folder).error(), std::errc::device_or_resource_busy);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(TryAcquire(folder)) << "a killed holder still holds the folder";
    EXPECT_TRUE(PathExists(folder / kLockName)) << "the lock file is left for the next holder";
}

TEST(FolderLock, IsNotInheritedByAProgramTheHolderStarts) {
    TempFolder folder;
    WriteFileBytes(folder / "lobby", "#!/bin/sh\nexec sleep 30\n");
    ASSERT_EQ(chmod((folder / "lobby").c_str(), 0755), 0);
    pid_t lobby = -1;
    {
        auto held = TryAcquire(folder);
        ASSERT_TRUE(held);
        const platform::ErrorOr<pid_t> started =
            platform::StartProgram(folder / "lobby", " zelgame");
        ASSERT_TRUE(started) << started.error().message();
        lobby = *started;
    }
    EXPECT_TRUE(TryAcquire(folder)) << "the started program kept the folder";
    kill(lobby, SIGKILL);
    waitpid(lobby, nullptr, 0);
}

}  // namespace
