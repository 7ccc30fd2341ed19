/*
 * Writes and reads single keys of INI files through WritePrivateProfileString and
 * GetPrivateProfileInt and compares the results with tables of cases. A write case puts the
 * starting bytes on disk, sets the key, then compares the whole file byte for byte and reads the
 * value back through the other function, so both must agree on the format. A read case checks the
 * parsed number and that reading leaves a missing file missing. A new temporary folder for each
 * case keeps them independent.
 */
#include "platform/profile_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kMissing = nullptr;

// The expected bytes carry the rules. A replaced value keeps the key's spelling and the blanks
// before the value but loses those after it: "hasrun = 0  " becomes "hasrun = 1". Added lines take
// the file's own line ending, and CRLF when it has none. A key added after an unterminated last
// line stays unterminated, while an added section ends its last line.
struct WriteCase {
    const char* name;
    const char* before;  // kMissing: no file
    const char* after;
};

// Every case writes HasRun=1 into section SetupType.
const WriteCase kWriteCases[] = {
    {"existing key, LF", "[SetupType]\nFlag=3\nHasRun=0\n", "[SetupType]\nFlag=3\nHasRun=1\n"},
    {"existing key in another case, with blanks, among other sections, BOM, CRLF",
     "\xEF\xBB\xBF; written by setup\r\n[Other]\r\nHasRun=7\r\n\r\n[setuptype]\r\nflag = 3\r\n"
     "hasrun = 0  \r\n\r\n[Tail]\r\nx=y\r\n",
     "\xEF\xBB\xBF; written by setup\r\n[Other]\r\nHasRun=7\r\n\r\n[setuptype]\r\nflag = 3\r\n"
     "hasrun = 1\r\n\r\n[Tail]\r\nx=y\r\n"},
    {"existing key on the last line without a line ending", "[SetupType]\nHasRun=0",
     "[SetupType]\nHasRun=1"},
    {"missing key goes after the section's last key, before the blank line",
     "[SetupType]\r\nFlag=3\r\n\r\n[Other]\r\na=b\r\n",
     "[SetupType]\r\nFlag=3\r\nHasRun=1\r\n\r\n[Other]\r\na=b\r\n"},
    {"missing key in a section without keys", "[SetupType]\n; note\n[Next]\n",
     "[SetupType]\nHasRun=1\n; note\n[Next]\n"},
    {"missing key after a last line without a line ending", "[SetupType]\r\nFlag=3",
     "[SetupType]\r\nFlag=3\r\nHasRun=1"},
    {"a commented-out key and a longer key name do not count",
     "[SetupType]\n;HasRun=0\nHasRunBefore=0\n",
     "[SetupType]\n;HasRun=0\nHasRunBefore=0\nHasRun=1\n"},
    {"only the first section of the name counts", "[SetupType]\nFlag=1\n[SetupType]\nHasRun=0\n",
     "[SetupType]\nFlag=1\nHasRun=1\n[SetupType]\nHasRun=0\n"},
    {"missing section goes at the end", "[Other]\na=b\n", "[Other]\na=b\n[SetupType]\nHasRun=1\n"},
    {"missing section after a last line without a line ending", "[Other]\r\na=b",
     "[Other]\r\na=b\r\n[SetupType]\r\nHasRun=1\r\n"},
    {"file holding only a byte-order mark", "\xEF\xBB\xBF",
     "\xEF\xBB\xBF[SetupType]\r\nHasRun=1\r\n"},
    {"missing file is created", kMissing, "[SetupType]\r\nHasRun=1\r\n"},
};

TEST(WritePrivateProfileString, ChangesOnlyTheOneKey) {
    for (const WriteCase& test : kWriteCases) {
        TempFolder folder;
        const std::string path = folder / "SetupType.ini";
        if (test.before != kMissing) WriteFileBytes(path, test.before);
        const std::error_code error =
            platform::WritePrivateProfileString("SetupType", "HasRun", "1", path);
        EXPECT_FALSE(error) << test.name << ": " << error.message();
        EXPECT_EQ(ReadFileBytes(path), test.after) << test.name;
        EXPECT_EQ(platform::GetPrivateProfileInt("SetupType", "HasRun", 0, path), 1) << test.name;
        // Counting the folder's entries catches a temporary file left behind by the write.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Path()))
            ++entries;
        EXPECT_EQ(entries, 1u) << test.name << ": nothing but the settings file is left";
    }
}
// Permission bits are Linux's; Windows files have none.
#if !defined(_WIN32)

TEST(WritePrivateProfileString, KeepsThePermissionBits) {
    TempFolder folder;
    const std::string path = folder / "SetupType.ini";
    WriteFileBytes(path, "[SetupType]\nFlag=3\n");
    // 0640 differs from the 0644 that a new file commonly gets, so a write that replaced the file
    // without carrying its mode over would show.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_FALSE(platform::WritePrivateProfileString("SetupType", "HasRun", "1", path));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}
#endif

TEST(WritePrivateProfileString, FailsWhenTheFolderDoesNotExist) {
    TempFolder folder;
    const std::string path = folder / "missing/SetupType.ini";
    EXPECT_EQ(platform::WritePrivateProfileString("SetupType", "HasRun", "1", path),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(PathExists(path));
}

struct ReadCase {
    const char* name;
    const char* file;  // kMissing: no file
    int expected;      // read with default 5
};

// The default is 5 and no case's value is that number, so a 5 means the default was used. It
// stands in for a missing file, section or key and for an empty value, while text without leading
// digits gives 0. 4294967295 is 2^32 - 1, which as a signed 32-bit number is -1.
const ReadCase kReadCases[] = {
    {"plain value", "[SetupType]\nFlag=3\n", 3},
    {"blanks around name and value", "[SetupType]\n  Flag =  42  \n", 42},
    {"negative", "[SetupType]\nFlag=-3\n", -3},
    {"explicit plus", "[SetupType]\nFlag=+7\n", 7},
    {"leading digits only", "[SetupType]\nFlag=12abc\n", 12},
    {"not a number reads as 0", "[SetupType]\nFlag=abc\n", 0},
    {"wraps at 32 bits", "[SetupType]\nFlag=4294967295\n", -1},
    {"empty value reads as the default", "[SetupType]\nFlag=\n", 5},
    {"names in another case, CRLF, BOM", "\xEF\xBB\xBF[SETUPTYPE]\r\nFLAG=9\r\n", 9},
    {"last line without a line ending", "[SetupType]\nFlag=8", 8},
    {"key in another section", "[Other]\nFlag=1\n[SetupType]\nHasRun=1\n", 5},
    {"commented-out key", "[SetupType]\n;Flag=1\n# Flag=2\n", 5},
    {"missing section", "[Other]\nx=1\n", 5},
    {"empty file", "", 5},
    {"missing file", kMissing, 5},
};

TEST(GetPrivateProfileInt, ReadsLikeTheProfileApi) {
    for (const ReadCase& test : kReadCases) {
        TempFolder folder;
        const std::string path = folder / "SetupType.ini";
        if (test.file != kMissing) WriteFileBytes(path, test.file);
        EXPECT_EQ(platform::GetPrivateProfileInt("SetupType", "Flag", 5, path), test.expected)
            << test.name;
        EXPECT_EQ(PathExists(path), test.file != kMissing)
            << test.name << ": reading creates nothing";
    }
}

}  // namespace
