// The folder lock between threads and processes of this machine.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <thread>

#include "platform/process_start.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr char kLockName[] = ".folder.lock";

TEST(FolderLock, ASecondHoldIsRefusedAfterItsWaitUntilTheFirstGoes) {
    TempFolder folder;
    auto first = platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms);
    ASSERT_TRUE(first) << first.error().message();

    // The clock is read before the call, so the 300ms lower bound covers the whole wait. No upper
    // bound is checked, so a slow machine cannot fail the test.
    const auto before = std::chrono::steady_clock::now();
    auto second = platform::FolderLock::Acquire(folder.Path(), kLockName, 300ms);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.error(), std::errc::resource_unavailable_try_again);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms) << "it gave up before its wait";

    // Moving the hold keeps it: only the last owner's end lets go.
    platform::FolderLock moved = std::move(*first);
    EXPECT_FALSE(platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms));
    { platform::FolderLock gone = std::move(moved); }

    // first and moved are still in scope here but were emptied by the moves, so the end of gone
    // alone can have freed the folder.
    EXPECT_TRUE(platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms));
    EXPECT_TRUE(PathExists(folder / kLockName)) << "the lock file stays for the next holder";
}

TEST(FolderLock, AWaitingHoldIsGrantedWhenTheHolderLetsGo) {
    TempFolder folder;
    auto holder = platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms);
    ASSERT_TRUE(holder);
    std::optional<platform::FolderLock> held(std::move(*holder));
    // Starts as an error, so a waiter that stored nothing would fail the final check. The thread
    // writes it and this thread reads it only after join, so it needs no lock.
    std::error_code waited = std::make_error_code(std::errc::interrupted);
    std::thread waiter(
        [&] { waited = platform::FolderLock::Acquire(folder.Path(), kLockName, 60s).error(); });
    // This may run before or after the waiter's Acquire begins; the hold must be granted in both
    // orders, and the 60s only bounds a hang.
    held.reset();
    waiter.join();
    EXPECT_FALSE(waited) << waited.message();
}

// These two make their other process with fork and a shell script.
#if !defined(_WIN32)
TEST(FolderLock, AKilledHoldersLockIsFreeWithoutCleaningUp) {
    TempFolder folder;
    // The child reports through this pipe once its Acquire has returned; without it the parent
    // could try the lock before the child holds it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms);
        const char answer = lock ? 'y' : 'n';
        static_cast<void>(::write(ready[1], &answer, 1));
        // The child never leaves this loop, so the destructor of its lock does not run and the
        // kill is what ends the hold.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms));

    ::kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal. Waiting for the child's end makes sure its hold is gone before
    // the zero-wait Acquire below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto after = platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms);
    EXPECT_TRUE(after) << after.error().message();
}

#endif

TEST(FolderLock, AFolderThatIsNotThereCannotBeHeld) {
    TempFolder folder;
    auto lock = platform::FolderLock::Acquire(folder / "missing", kLockName, 0ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), std::errc::no_such_file_or_directory);
}

#if !defined(_WIN32)
// The updater holds its folder while it starts the lobby: a lobby that kept the
// hold would lock every later updater out for as long as the game runs.
TEST(FolderLock, IsNotInheritedByAProgramTheHolderStarts) {
    TempFolder folder;
    // exec puts sleep in the shell's place under the same pid, so the later kill ends the sleeping
    // program itself.
    WriteFileBytes(folder / "lobby", "#!/bin/sh\nexec sleep 30\n");
    ASSERT_EQ(::chmod((folder / "lobby").c_str(), 0755), 0);
    pid_t lobby = -1;
    {
        auto held = platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms);
        ASSERT_TRUE(held);
        const platform::ErrorOr<pid_t> started =
            platform::StartProgram(folder / "lobby", " zelgame");
        ASSERT_TRUE(started) << started.error().message();
        lobby = *started;
    }
    EXPECT_TRUE(platform::FolderLock::Acquire(folder.Path(), kLockName, 0ms))
        << "the started program kept the folder";
    ::kill(lobby, SIGKILL);
    ::waitpid(lobby, nullptr, 0);
}
#endif

}  // namespace
