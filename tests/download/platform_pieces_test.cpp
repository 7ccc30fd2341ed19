// The small platform pieces the worker stands on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/temp_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/scoped_environment.h"

namespace {

// Points TMPDIR at a folder for as long as it lives.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const std::string& folder) {
        const char* previous = std::getenv(kTemporaryFolderVariable);
        if (previous) m_previous = previous;
        SetEnvironmentValue(kTemporaryFolderVariable, folder.c_str());
    }
    ~TemporaryFolderSetting() {
        if (m_previous)
            SetEnvironmentValue(kTemporaryFolderVariable, m_previous->c_str());
        else
            RemoveEnvironmentValue(kTemporaryFolderVariable);
    }
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

private:
    std::optional<std::string> m_previous;
};

// Whatever ends the process, a kill included, a scratch file must not stay in
// TMPDIR: it never has a name there, not even while it is in use.
TEST(TempFile, HoldsItsBytesWithoutANameInTmpdir) {
    TempFolder folder;
    const TemporaryFolderSetting setting(folder.Path());
    platform::ErrorOr<platform::TempFile> created = platform::TempFile::Create("foo");
    ASSERT_TRUE(created) << created.error().message();
    // The owner may change hands; the bytes go with it.
    platform::TempFile file = std::move(*created);
    EXPECT_FALSE(file.Append("abc", 3));
    EXPECT_FALSE(file.Append("defg", 4));
    char back[8] = {};
    EXPECT_FALSE(file.ReadBack(back, 7));
    EXPECT_EQ(std::string(back), "abcdefg");
    EXPECT_EQ(file.Size(), 7u);
    EXPECT_EQ(file.ReadBack(back, 8), std::errc::io_error) << "the file holds only 7 bytes";
#if defined(_WIN32)
    // Windows names every open file; the name goes with the last handle, which a
    // killed process's handles are too.
    { const platform::TempFile gone = std::move(file); }
#endif
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(TempFile, CannotBeCreatedInAMissingFolder) {
    TempFolder folder;
    const TemporaryFolderSetting setting(folder / "missing");
    EXPECT_EQ(platform::TempFile::Create("foo").error(), std::errc::no_such_file_or_directory);
}

}  // namespace
