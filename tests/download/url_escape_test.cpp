// Only what HTTP cannot carry is escaped on the wire; everything else stays.
#include "download/url_escape.h"

#include <gtest/gtest.h>

namespace {

struct EscapeRow {
    const char* url;
    // The exact expected result, with escapes in uppercase hex such as %5C.
    const char* wire;
};

TEST(EscapeUrlForWire, EscapesOnlyWhatARequestLineCannotCarry) {
    // A percent sign stays only when two hex digits follow: in %4g%41%2, %41 passes through, while
    // %4g and the cut-off %2 have their percent turned into %25.
    const EscapeRow rows[] = {
        {"http://h:8080/download/Quilloupdate/a.txt", "http://h:8080/download/Quilloupdate/a.txt"},
        {"http://h/with space", "http://h/with%20space"},
        {"http://h/dir\\file.dll", "http://h/dir%5Cfile.dll"},
        {"http://h/\xC3\xA9", "http://h/%C3%A9"},
        {"http://h/\x01\x7F", "http://h/%01%7F"},
        {"http://h/\"<>^`{|}#", "http://h/%22%3C%3E%5E%60%7B%7C%7D%23"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/%4g%41%2", "http://h/%254g%41%252"},
        {"http://h/a?b=c&d=e", "http://h/a?b=c&d=e"},
        {"", ""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the printed url tells which row failed.
    for (const auto& row : rows) EXPECT_EQ(EscapeUrlForWire(row.url), row.wire) << row.url;
}

}  // namespace
