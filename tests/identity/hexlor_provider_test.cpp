#include "identity/hexlor_provider.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>

#include "platform/win32/win32_text.h"
#endif
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "identity/lobby_adapter_text.h"
#include "identity/netbios_address.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

// A program folder holding one variant of the test library as "Hexlor.dll", with
// the library's call journal beside it.
class HexlorFolder : public ::testing::Test {
protected:
    void SetUp() override { SetEnvironmentValue("HEXLOR_TEST_JOURNAL", Journal().c_str()); }
    void TearDown() override {
        ReleaseHexlor();
        RemoveEnvironmentValue("HEXLOR_TEST_JOURNAL");
    }

    void Install(const char* variant) { std::filesystem::copy_file(variant, LibraryPath()); }
    std::string LibraryPath() const { return m_folder / "Hexlor.dll"; }
    std::string Journal() const { return m_folder / "journal.txt"; }
    std::string Calls() const { return ReadFileBytes(Journal()); }

    // Whether the library copy in this folder is mapped into the process.
    bool IsLoaded() const {
#if defined(_WIN32)
        return GetModuleHandleW(platform::Widen(LibraryPath()).c_str()) != nullptr;
#else
        return ReadFileBytes("/proc/self/maps").find(LibraryPath()) != std::string::npos;
#endif
    }

    const std::string& Folder() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
};

// What the adapter route yields on this machine: 12 uppercase digits or nothing.
std::string AdapterRouteText() {
    char16_t buffer[13] = {};
    GetNetbiosAdapterAddress(buffer);
    return std::string(buffer, buffer + std::u16string_view(buffer).size());
}

TEST_F(HexlorFolder, WorkingLibrarySuppliesLowercaseDigitsAndIsReleasedBeforeReturning) {
    Install(HEXLOR_WORKING);
    EXPECT_EQ(GetLobbyAdapterText(Folder()), "0abcdef01234");
    EXPECT_EQ(Calls(), "create\nget\nrelease\n");
    EXPECT_FALSE(IsLoaded());
}

TEST_F(HexlorFolder, FailingLibrariesFallBackToTheAdapterRoute) {
    struct Case {
        const char* name;
        const char* variant;
        const char* calls;
    };
    // The failing factories fill the slot anyway; what they leave there is never
    // called, neither to read the address nor to release it.
    const Case cases[] = {
        {"no CreateObject export", HEXLOR_WITHOUT_FACTORY, ""},
        {"factory returns 0", HEXLOR_FACTORY_FAILS, "create\n"},
        {"factory throws", HEXLOR_FACTORY_THROWS, "create\n"},
    };
    for (const Case& test : cases) {
        std::filesystem::remove(LibraryPath());
        std::filesystem::remove(Journal());
        Install(test.variant);
        EXPECT_EQ(GetLobbyAdapterText(Folder()), AdapterRouteText()) << test.name;
        EXPECT_EQ(Calls(), test.calls) << test.name;
        EXPECT_FALSE(IsLoaded()) << test.name;
    }
}

TEST_F(HexlorFolder, NoLibraryFallsBackToTheAdapterRoute) {
    const std::string text = GetLobbyAdapterText(Folder());
    EXPECT_EQ(text, AdapterRouteText());
    EXPECT_TRUE(text.empty() || (text.size() == 12 &&
                                 text.find_first_not_of("0123456789ABCDEF") == std::string::npos))
        << text;
}

TEST_F(HexlorFolder, FailedLoadKeepsTheLibraryUntilReleased) {
    Install(HEXLOR_WITHOUT_FACTORY);
    EXPECT_EQ(GetHexlorObject(Folder()), nullptr);
    EXPECT_TRUE(IsLoaded());
    ReleaseHexlor();
    EXPECT_FALSE(IsLoaded());
}

TEST_F(HexlorFolder, HolderLoadsOnceUntilReleased) {
    Install(HEXLOR_WORKING);
    IHexlor* first = GetHexlorObject(Folder());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetHexlorObject(Folder()), first);
    EXPECT_EQ(Calls(), "create\n");
    ReleaseHexlor();
    EXPECT_EQ(Calls(), "create\nrelease\n");
    EXPECT_FALSE(IsLoaded());

    EXPECT_NE(GetHexlorObject(Folder()), nullptr) << "a new holder after release";
    EXPECT_EQ(Calls(), "create\nrelease\ncreate\n");
}

// Only the program folder's own file counts: a relative folder would let the
// current directory, or the library search path, supply the library.
TEST_F(HexlorFolder, IgnoresALibraryReachableOnlyThroughARelativePath) {
    Install(HEXLOR_WORKING);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    const std::string text = GetLobbyAdapterText("");
    std::filesystem::current_path(previous);
    EXPECT_EQ(text, AdapterRouteText());
    EXPECT_EQ(Calls(), "");
}

}  // namespace
