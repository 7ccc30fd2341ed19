// The file calls report why they failed, and a failed call leaves the files it
// touched as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "tests/support/temp_folder.h"

namespace {

// Every case starts in a folder holding "old.txt" (content "old") and the folder
// "sub".
struct FileErrorCase {
    const char* name;
    // Receives the folder prepared for this case and returns the error of the call under test,
    // without judging it.
    std::function<std::error_code(const TempFolder&)> call;
    std::errc expected;
};

// Each row makes one call that must fail, and names the exact error, so a call that fails for some
// other reason is caught too.
const FileErrorCase kFileErrorCases[] = {
    {"making a folder whose name is taken",
     [](const TempFolder& f) { return platform::MakeDirectory(f / "sub"); },
     std::errc::file_exists},
    {"making a folder inside a missing one",
     [](const TempFolder& f) { return platform::MakeDirectory(f / "missing/sub"); },
     std::errc::no_such_file_or_directory},
    {"removing a missing file",
     [](const TempFolder& f) { return platform::RemoveFile(f / "missing.txt"); },
     std::errc::no_such_file_or_directory},
    {"removing a folder", [](const TempFolder& f) { return platform::RemoveFile(f / "sub"); },
     std::errc::is_a_directory},
    {"moving onto an existing file",
     [](const TempFolder& f) {
         // The source has to exist, so that the taken target name is the reason for the failure.
         // This is the one extra file the check for leftovers lets pass.
         WriteFileBytes(f / "new.txt", "new");
         return platform::MoveWithoutReplacing(f / "new.txt", f / "old.txt");
     },
     std::errc::file_exists},
    {"copying a missing file",
     [](const TempFolder& f) { return platform::CopyFileOver(f / "missing.txt", f / "old.txt"); },
     std::errc::no_such_file_or_directory},
    {"copying a file onto itself",
     [](const TempFolder& f) { return platform::CopyFileOver(f / "old.txt", f / "old.txt"); },
     std::errc::invalid_argument},
    {"listing a missing folder",
     [](const TempFolder& f) { return platform::ListDirectory(f / "missing").error(); },
     std::errc::no_such_file_or_directory},
    {"replacing a file whose writer fails",
     [](const TempFolder& f) {
         // The writer puts out part of the content before it fails. Its error must come back
         // unchanged, and "half" must not reach old.txt.
         return platform::ReplaceFileAtomically(f / "old.txt", [](FILE* file) {
             std::fputs("half", file);
             return std::make_error_code(std::errc::no_space_on_device);
         });
     },
     std::errc::no_space_on_device},
    {"replacing a file in a missing folder",
     [](const TempFolder& f) {
         // This writer reports success, so the error can come only from the missing folder.
         return platform::ReplaceFileAtomically(f / "missing/old.txt",
                                                [](FILE*) { return std::error_code(); });
     },
     std::errc::no_such_file_or_directory},
};

TEST(FileCalls, ReportWhyTheyFailedAndLeaveTheFilesAsTheyWere) {
    for (const FileErrorCase& test : kFileErrorCases) {
        // A fresh folder for each row keeps the files of one case from affecting the next.
        TempFolder folder;
        WriteFileBytes(folder / "old.txt", "old");
        // MakeDirectory returns an error code, so false means the folder was made. Without this
        // folder the rows that rely on "sub" would test something else.
        ASSERT_FALSE(platform::MakeDirectory(folder / "sub"));

        EXPECT_EQ(test.call(folder), test.expected) << test.name;
        // These checks run for every row, including those that do not name old.txt or sub, so a
        // side effect on either shows up.
        EXPECT_EQ(ReadFileBytes(folder / "old.txt"), "old") << test.name;
        EXPECT_TRUE(platform::IsDirectory(folder / "sub")) << test.name;
        size_t leftovers = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            // Any name besides the two starting entries and the row's own new.txt counts as a
            // leftover, such as a temporary file of a failed replacement.
            if (name != "old.txt" && name != "sub" && name != "new.txt") ++leftovers;
        }
        EXPECT_EQ(leftovers, 0u) << test.name << ": no temporary file is left";
    }
}

// The steps build on each other: a.txt is moved into sub, copied back out as b.txt and then
// removed from sub. A failure early on therefore makes later checks fail as well.
TEST(FileCalls, SucceedWithAnEmptyError) {
    TempFolder folder;
    WriteFileBytes(folder / "a.txt", "a");
    EXPECT_FALSE(platform::MakeDirectory(folder / "sub"));
    EXPECT_FALSE(platform::MoveWithoutReplacing(folder / "a.txt", folder / "sub/a.txt"));
    EXPECT_FALSE(platform::CopyFileOver(folder / "sub/a.txt", folder / "b.txt"));
    EXPECT_EQ(ReadFileBytes(folder / "b.txt"), "a");
    EXPECT_FALSE(platform::RemoveFile(folder / "sub/a.txt"));
    EXPECT_FALSE(PathExists(folder / "sub/a.txt"));

    const platform::ErrorOr<std::vector<platform::DirectoryEntry>> entries =
        platform::ListDirectory(folder / "sub");
    ASSERT_TRUE(entries) << entries.error().message();
    // ListDirectory reports the entries . and .. too, unlike the std::filesystem iterator used
    // elsewhere in these tests, so an empty folder has two entries.
    EXPECT_EQ(entries->size(), 2u) << "only . and .. are left";
}

// A replacement cut short by a kill leaves its temporary file beside the target:
// it bears the set-aside ending, so the next start's sweep removes it.
TEST(FileCalls, AReplacementsTemporaryFileBearsTheSweptEnding) {
    TempFolder folder;
    WriteFileBytes(folder / "update.xml", "old");
    // The names are gathered inside the writer, because the temporary file exists during the
    // replacement and is gone once it has succeeded.
    std::vector<std::string> namesWhileWriting;
    const std::error_code error =
        platform::ReplaceFileAtomically(folder / "update.xml", [&](FILE* file) {
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                namesWhileWriting.push_back(entry.path().filename().string());
            std::fputs("new", file);
            return std::error_code();
        });
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), "new");
    // The target and one temporary file. The target is still there under its own name while the
    // new content is being written.
    ASSERT_EQ(namesWhileWriting.size(), 2u);
    for (const std::string& name : namesWhileWriting) {
        if (name == "update.xml") continue;
        // The dot after the full target name matters: update.xml.<something>.del fits, while a
        // name that replaced the .xml ending would not.
        EXPECT_TRUE(name.starts_with("update.xml.") && name.ends_with(".del")) << name;
    }
}

}  // namespace
