// Replacing a file in one step, and telling whether another process uses it.
#include "platform/file_replacement.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/module_path.h"
#include "tests/platform/file_holder_process.h"
#if !defined(_WIN32)
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/temp_folder.h"

namespace {

// Sorted, because a directory comes in no fixed order. Comparing the whole list also shows any
// temporary file left behind.
std::vector<std::string> Names(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the error of the write, so in the checks below false means that the text was taken.
std::error_code WriteText(platform::FileReplacement& replacement, const std::string& text) {
    return replacement.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(FileReplacement, TheTargetKeepsItsOldContentUntilTheCommit) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "old");
    auto replacement = platform::FileReplacement::Create(folder / "a.dat", 0644);
    ASSERT_TRUE(replacement) << replacement.error().message();
    const std::string temporary = replacement->TemporaryPath();
    // The temporary file lies beside the target, in the same folder, so that the commit can be a
    // rename within one file system.
    EXPECT_TRUE(temporary.starts_with(folder / "a.dat.")) << temporary;
    EXPECT_TRUE(temporary.ends_with(".del")) << "the start-up sweep would not remove it";

    EXPECT_FALSE(WriteText(*replacement, "new content"));
    EXPECT_FALSE(replacement->Flush());
    // Even flushed content stays in the temporary file: flushing makes it durable, and the commit
    // alone makes it visible under the target's name.
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old");
    EXPECT_FALSE(replacement->Commit());

    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "new content");
    // The temporary file has become the target, so one name is left and not two.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.dat"});
}

// A group of files pays for one flush of their file system instead of one per
// file: each is then closed, which reports what failed to be written of it.
TEST(FileReplacement, ContentFlushedWithItsFileSystemIsCommitted) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "one");
    std::filesystem::create_directories(folder / "two");
    auto first = platform::FileReplacement::Create(folder / "one/a.dat", 0644);
    auto second = platform::FileReplacement::Create(folder / "two/b.dat", 0644);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(WriteText(*first, "first"));
    EXPECT_FALSE(WriteText(*second, "second"));

    // One call covers both files, which lie in different folders. It has to come after the writes,
    // since it can flush only what has been written.
    EXPECT_FALSE(platform::FlushFileSystems({folder / "one", folder / "two"}));
    EXPECT_FALSE(first->CloseFlushed());
    EXPECT_FALSE(second->CloseFlushed());
    // Here true is the expected result: a closed replacement must report an error for more content
    // and for a second close, and must still be fit to commit.
    EXPECT_TRUE(WriteText(*first, "more")) << "a closed file took more content";
    EXPECT_TRUE(first->CloseFlushed()) << "a file was closed twice";
    EXPECT_FALSE(first->Commit());
    EXPECT_FALSE(second->Commit());

    EXPECT_EQ(ReadFileBytes(folder / "one/a.dat"), "first");
    EXPECT_EQ(ReadFileBytes(folder / "two/b.dat"), "second");
}

TEST(FileReplacement, AFileSystemFlushNamesTheFolderItCouldNotReach) {
    TempFolder folder;
    WriteFileBytes(folder / "plain", "not a folder");
    // The first folder exists, so the error must come from the second: one good folder does not
    // hide a bad one.
    EXPECT_EQ(platform::FlushFileSystems({folder.Path(), folder / "missing"}),
              std::errc::no_such_file_or_directory);
    // The path exists but is a plain file, which gives a different error from a missing one.
    EXPECT_EQ(platform::FlushFileSystems({folder / "plain"}), std::errc::not_a_directory);
}

TEST(FileReplacement, AReplacementDroppedUncommittedLeavesNothingBehind) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "old");
    {
        // The block ends without a commit, so the destructor has to remove the temporary file with
        // its half-written content.
        auto replacement = platform::FileReplacement::Create(folder / "a.dat", 0644);
        ASSERT_TRUE(replacement);
        EXPECT_FALSE(WriteText(*replacement, "half"));
    }
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.dat"});
}

// A full disk (here a file-size limit) shows while writing; the target stays whole.
// The file size limit that stands in for a full disk is Linux's.
#if !defined(_WIN32)
TEST(FileReplacement, AWriteCutShortLeavesTheTargetWhole) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "old");
    // The write of 100,000 bytes goes well past the limit of 4,096, so it must report an error.
    // The outcome is passed back as text, and the replacement is dropped uncommitted when the
    // callback returns.
    const std::string result = RunWithFileSizeLimit(4096, [&] {
        auto replacement = platform::FileReplacement::Create(folder / "a.dat", 0644);
        if (!replacement) return std::string("no temporary file");
        const std::string big(100000, 'x');
        return std::string(WriteText(*replacement, big) ? "failed" : "written");
    });
    // This also rules out "no temporary file", which would mean that the write was not reached at
    // all.
    EXPECT_EQ(result, "failed");
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.dat"});
}
#endif

// Commit with a path moves the old target to that name before the new content takes its place. The
// holder goes on using the old bytes under the set-aside name, so the file can be replaced while
// in use.
TEST(FileReplacement, ASetAsideTargetKeepsBothContents) {
    for (const char* how : {"open", "map"}) {
        SCOPED_TRACE(how);
        TempFolder folder;
        WriteFileBytes(folder / "core.dll", "old bytes");
        FileHolder holder(how, folder / "core.dll");

        auto replacement = platform::FileReplacement::Create(folder / "core.dll", 0755);
        ASSERT_TRUE(replacement);
        EXPECT_FALSE(WriteText(*replacement, "new bytes"));
        EXPECT_FALSE(replacement->Flush());
        EXPECT_FALSE(replacement->Commit(folder / "core.dll123.del"));

        EXPECT_EQ(ReadFileBytes(folder / "core.dll"), "new bytes");
        EXPECT_EQ(ReadFileBytes(folder / "core.dll123.del"), "old bytes");
        // The temporary file must be gone here as well, leaving just the new file and the
        // set-aside one.
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"core.dll", "core.dll123.del"}));
    }
}

// Permission bits are Linux's; Windows files have none.
#if !defined(_WIN32)
TEST(FileReplacement, TakesTheModeItIsGivenLessTheUmask) {
    // There is no old target here, so the mode can come only from the one passed to Create.
    TempFolder folder;
    auto replacement = platform::FileReplacement::Create(folder / "tool", 0777);
    ASSERT_TRUE(replacement);
    EXPECT_FALSE(replacement->Flush());
    EXPECT_FALSE(replacement->Commit());
    // The umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const platform::ErrorOr<unsigned> mode = platform::FilePermissions(folder / "tool");
    ASSERT_TRUE(mode);
    // With a umask of 022, for example, 0777 becomes 0755.
    EXPECT_EQ(*mode, 0777u & ~umask);
}
#endif

// A running program cannot be written or deleted on Windows, but it can be
// renamed: the set-aside name keeps it running and the new copy takes its name.
TEST(FileReplacement, ARunningProgramIsSetAsideAndReplaced) {
    TempFolder folder;
    // The helper's own bytes serve as the program, so that the file to be replaced can really be
    // run.
    const std::string program = ReadFileBytes(FileHolderHelperPath());
    ASSERT_FALSE(program.empty());
    WriteFileBytes(folder / "lobby.exe", program);
    // The file was written as plain data, so the owner needs the right to execute it before it can
    // be started.
    std::filesystem::permissions(folder / "lobby.exe", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    WriteFileBytes(folder / "data", "x");
    // The copy is told to hold the file "data", not itself. So lobby.exe is in use merely because
    // it is running.
    FileHolder running(folder / "lobby.exe", "open", folder / "data");
    // Makes sure that the program counts as in use; otherwise the commit below would prove nothing
    // about running programs.
    ASSERT_TRUE(platform::IsFileInUse(folder / "lobby.exe"));

    auto replacement = platform::FileReplacement::Create(folder / "lobby.exe", 0755);
    ASSERT_TRUE(replacement);
    EXPECT_FALSE(WriteText(*replacement, "new program"));
    EXPECT_FALSE(replacement->Flush());
    const std::error_code committed = replacement->Commit(folder / "lobby.exe7.del");
    ASSERT_FALSE(committed) << committed.message();

    EXPECT_EQ(ReadFileBytes(folder / "lobby.exe"), "new program");
    // The old program survives byte for byte under its new name, which the running process still
    // depends on.
    EXPECT_EQ(ReadFileBytes(folder / "lobby.exe7.del"), program);
}

// Content kept at a name of the caller's from one run to the next: it goes on
// after the bytes it keeps, stays when dropped uncommitted, and replaces the
// target like any other once committed.
TEST(FileReplacement, ContinuedContentKeepsItsFirstBytesAndOutlivesItsReplacement) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "old");
    const std::string kept = folder / "a.dat.partial.del";
    {
        // The third argument is the number of bytes to keep from the file at that name. With 0
        // there need not be a file yet.
        auto created = platform::FileReplacement::Continue(folder / "a.dat", kept, 0, 0644);
        ASSERT_TRUE(created) << created.error().message();
        EXPECT_FALSE(WriteText(*created, "0123456789"));
        EXPECT_FALSE(created->FlushWritten());
        // FlushWritten leaves the file open, so more content can follow it.
        EXPECT_FALSE(WriteText(*created, "after the flush"));
    }
    // The block ended without a commit, yet the file is still there: a file with a name of the
    // caller's choice is not removed as one from Create is.
    EXPECT_EQ(ReadFileBytes(kept), "0123456789after the flush");

    // The file holds 25 bytes, 10 and then 15, so it cannot supply the 100 that are to be kept.
    // This must be an error, since going on would leave a gap in the content.
    auto shorter = platform::FileReplacement::Continue(folder / "a.dat", kept, 100, 0644);
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error(), std::errc::io_error);
    EXPECT_EQ(ReadFileBytes(kept), "0123456789after the flush") << "a refusal changed nothing";

    // Keeping 4 bytes leaves "0123" and drops the other 21. The next write goes straight after
    // them, which gives "0123abc".
    auto continued = platform::FileReplacement::Continue(folder / "a.dat", kept, 4, 0644);
    ASSERT_TRUE(continued);
    // Written counts the kept bytes as well, so it starts at 4 and reaches 7 after "abc".
    EXPECT_EQ(continued->Written(), 4u);
    EXPECT_FALSE(WriteText(*continued, "abc"));
    EXPECT_EQ(continued->Written(), 7u);
    EXPECT_FALSE(continued->Flush());
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old");
    EXPECT_FALSE(continued->Commit());
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "0123abc");
    // The commit renamed the kept file to the target, so its old name is gone.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.dat"});
}

#if !defined(_WIN32)
// The name is known in advance: a link planted there leads nowhere.
TEST(FileReplacement, ContinuedContentDoesNotFollowALink) {
    TempFolder folder;
    WriteFileBytes(folder / "elsewhere", "not ours");
    std::filesystem::create_symlink(folder / "elsewhere", folder / "a.dat.partial.del");
    // Keeping 0 bytes would empty the file that is opened. If the link were followed, the content
    // of "elsewhere" would be lost, so the call has to fail.
    EXPECT_FALSE(platform::FileReplacement::Continue(folder / "a.dat", folder / "a.dat.partial.del",
                                                     0, 0644));
    EXPECT_EQ(ReadFileBytes(folder / "elsewhere"), "not ours");
}
#endif

TEST(IsFileInUse, SeesOtherOpenersAndRunningPrograms) {
    TempFolder folder;
    WriteFileBytes(folder / "free.dat", "x");
    EXPECT_FALSE(platform::IsFileInUse(folder / "free.dat"));
    // A missing file counts as not in use and not as a failure.
    EXPECT_FALSE(platform::IsFileInUse(folder / "missing.dat"));
    for (const char* how : {"open", "map"}) {
        // The holder of the previous round has ended with its scope, so the file is free to be
        // written again.
        WriteFileBytes(folder / "held.dat", "x");
        FileHolder holder(how, folder / "held.dat");
        EXPECT_TRUE(platform::IsFileInUse(folder / "held.dat")) << how;
    }
    // The test program itself is running.
    EXPECT_TRUE(platform::IsFileInUse(platform::GetModuleFileName()));
}

}  // namespace
