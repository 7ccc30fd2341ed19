/*
 * Checks that SharedLibrary::Load refuses a relative path, a missing file and a file that is no
 * library, each with the expected error and nothing left loaded.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <system_error>

#include "tests/support/temp_folder.h"

namespace {

TEST(SharedLibrary, ALoadThatFailsSaysWhyAndLeavesNothingLoaded) {
    TempFolder folder;
    // The relative case uses the same bare name, yet expects invalid_argument rather than
    // LoadRefused: the form of the path alone decides it.
    WriteFileBytes(folder / "Hexlor.dll", "not a library");
    struct Case {
        const char* name;
        std::string path;
        std::error_code expected;
    };
    const Case cases[] = {
        {"relative path, never searched for", "Hexlor.dll",
         std::make_error_code(std::errc::invalid_argument)},
        {"missing file", folder / "missing.dll", platform::LibraryErrc::LoadRefused},
        {"a file that is no library", folder / "Hexlor.dll", platform::LibraryErrc::LoadRefused},
    };
    for (const Case& test : cases) {
        platform::SharedLibrary library;
        const std::error_code error = library.Load(test.path);
        EXPECT_EQ(error, test.expected) << test.name;
        EXPECT_FALSE(error.message().empty()) << test.name;
        EXPECT_FALSE(library.IsLoaded()) << test.name;
    }
}

}  // namespace
