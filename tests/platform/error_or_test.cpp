/*
 * Checks the type that holds either a value or an error code, and the helpers that turn errno into
 * such a code. A held value tests true and is reached with * and ->; a held error tests false and
 * is read with error(). The tests cover building, moving and reassigning it.
 */
#include "platform/error_or.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(ErrorOr, AValueIsUsableAndCarriesNoError) {
    platform::ErrorOr<std::string> text(std::string("lobby"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "lobby");
    EXPECT_EQ(text->size(), 5u);
    EXPECT_FALSE(text.error());

    text->append(".exe");
    EXPECT_EQ(*text, "lobby.exe") << "the value is the caller's to change";
}

TEST(ErrorOr, AnErrorIsKeptAsGiven) {
    const platform::ErrorOr<int> fromCode(std::error_code(ENOSPC, std::generic_category()));
    EXPECT_FALSE(fromCode);
    // The stored code belongs to the generic category, so it can be compared directly with a
    // std::errc name.
    EXPECT_EQ(fromCode.error(), std::errc::no_space_on_device);

    const platform::ErrorOr<int> fromEnum(std::errc::permission_denied);
    EXPECT_FALSE(fromEnum);
    EXPECT_EQ(fromEnum.error(), std::errc::permission_denied);
    EXPECT_EQ(fromEnum.error().value(), EACCES);
}

TEST(ErrorOr, HoldsAValueThatCanOnlyMove) {
    platform::ErrorOr<std::unique_ptr<int>> held(std::make_unique<int>(7));
    platform::ErrorOr<std::unique_ptr<int>> moved = std::move(held);
    ASSERT_TRUE(moved);
    EXPECT_EQ(**moved, 7);

    // Assigning an error to an object that holds a value drops the value, and the object then
    // tests false.
    moved = std::errc::not_enough_memory;
    EXPECT_FALSE(moved);
    EXPECT_EQ(moved.error(), std::errc::not_enough_memory);
}

TEST(ErrnoError, KeepsTheValueAndItsTextAndNeverReadsAsSuccess) {
    struct Case {
        int errnoValue;
        std::errc expected;
    };
    // The last row is the special one: an error code of value 0 tests false, which callers take
    // for success, so errno 0 has to become io_error.
    const Case cases[] = {
        {ENOSPC, std::errc::no_space_on_device},
        {EBUSY, std::errc::device_or_resource_busy},
        {0, std::errc::io_error},
    };
    for (const Case& test : cases) {
        const std::error_code error = platform::ErrnoError(test.errnoValue);
        EXPECT_TRUE(error) << test.errnoValue;
        EXPECT_EQ(error, test.expected) << test.errnoValue;
        EXPECT_EQ(error.message(), std::strerror(static_cast<int>(test.expected)))
            << test.errnoValue;
    }
}

TEST(ErrnoError, LastErrnoErrorReadsErrno) {
    // errno is set directly before the call because other library calls in between could overwrite
    // it.
    errno = ENOENT;
    EXPECT_EQ(platform::LastErrnoError(), std::errc::no_such_file_or_directory);
}

}  // namespace
