/*
 * Checks opening a file for exclusive use: a file another process uses is refused untouched, a
 * free one is emptied and written, and a later opener has to wait until the holder closes it.
 * Other users of the file are real child processes, either the holder helper or cat. The waiting
 * test watches the kernel's lock table to learn when the other process is blocked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <system_error>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/exclusive_file.h"
#include "tests/platform/file_holder_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Whether the kernel is breaking a lease on the file with this inode number,
// because another process is waiting to open it.
bool LeaseIsBreaking(ino_t inode) {
    std::ifstream locks("/proc/locks");
    // The colon before and the space after make the whole number match: inode 12 gives ":12 ",
    // which is found neither in ":112 " nor in ":123 ".
    const std::string key = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("BREAKING") != std::string::npos && line.find(key) != std::string::npos)
            return true;
    return false;
}

ino_t InodeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_ino;
}

}  // namespace

TEST(ExclusiveFile, FileOpenElsewhereIsRefusedAndKeepsItsContent) {
    // "open" keeps a descriptor on the file, while "map" leaves a mapping in place; both have to
    // count as use.
    for (const char* how : {"open", "map"}) {
        SCOPED_TRACE(how);
        TempFolder folder;
        WriteFileBytes(folder / "core.dll", "old bytes");
        FileHolder holder(how, folder / "core.dll");

        const platform::ErrorOr<platform::ExclusiveFile> file =
            platform::ExclusiveFile::Open(folder / "core.dll", 0644);

        EXPECT_FALSE(file);
        EXPECT_EQ(file.error(), std::errc::device_or_resource_busy);
        // A successful open empties the file, so the check for other users has to come before any
        // truncation.
        EXPECT_EQ(ReadFileBytes(folder / "core.dll"), "old bytes");
    }
}

TEST(ExclusiveFile, OpenDiscardsTheOldContentOfAFreeFile) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "a long old content");
    platform::ErrorOr<platform::ExclusiveFile> file =
        platform::ExclusiveFile::Open(folder / "a.dat", 0644);
    ASSERT_TRUE(file) << file.error().message();
    const std::string content = "new";
    // WriteAll and Close return an error code, so false means success.
    EXPECT_FALSE(file->WriteAll(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    EXPECT_FALSE(file->Close());
    // Writing after Close must report an error instead of reaching a descriptor number that may
    // since belong to another file.
    EXPECT_EQ(file->WriteAll(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
              std::errc::bad_file_descriptor);
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "new");
}

// While the file is held, a process that opens it waits for the release; the
// holder must not be ended by the kernel's notice (SIGIO) of that wait.
TEST(ExclusiveFile, AnotherOpenerWaitsAndTheHolderCarriesOn) {
    TempFolder folder;
    const std::string path = folder / "ledger.xml";
    platform::ErrorOr<platform::ExclusiveFile> file = platform::ExclusiveFile::Open(path, 0644);
    ASSERT_TRUE(file) << file.error().message();
    // Without a lease the kernel does not hold back other openers, so there would be no waiting to
    // observe.
    if (!file->IsExclusive()) GTEST_SKIP() << "this file system grants no leases";

    // The constructor returns once cat has been started, which may be before cat tries to open the
    // file; hence the polling below.
    ChildProcess reader({"/bin/cat", path});
    const ino_t inode = InodeOf(path);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!LeaseIsBreaking(inode) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop also ends after 20 seconds without a result, so the state is checked once more
    // here.
    ASSERT_TRUE(LeaseIsBreaking(inode)) << "the reader never tried to open the file";

    const std::string content = "written while another process waits\n";
    EXPECT_FALSE(file->WriteAll(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    // Closing gives up the lease and lets the blocked open in cat go on. cat then sees the
    // complete content, as the write came first.
    EXPECT_FALSE(file->Close());
    EXPECT_EQ(reader.ReadLine() + "\n", content);
}
