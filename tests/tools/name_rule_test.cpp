#include "tools/publish/name_rule.h"

#include <gtest/gtest.h>

#include "tools/publish/utf8.h"

namespace {

struct NameCase {
    const char* label;
    std::string name;
    bool publishable;
};

const NameCase kNameCases[] = {
    {"plain", "readme.txt", true},
    {"nested", "data/maps/castle.dat", true},
    {"spaces", "Quillo Help/read me.txt", true},
    {"non-ASCII letters", "lang/zh-CN/确定.ini", true},
    {"a dot segment that is not ..", "data/..hidden", true},
    {"a name that merely contains del", "model.delta", true},
    {"update.xml below the top", "docs/update.xml", true},
    {"dot-dot segment", "data/../../etc/passwd", false},
    {"dot-dot alone", "..", false},
    {"colon", "C:/game.exe", false},
    {"leading separator", "/etc/passwd", false},
    {"backslash", "data\\a.dat", false},
    {"newline", "a\nb.txt", false},
    {"tab", "a\tb.txt", false},
    {"delete character", "a\x7f.txt", false},
    {"Latin-1 byte", "caf\xe9.txt", false},
    {"overlong slash",
     "a\xc0\xaf"
     "b",
     false},
    {"surrogate half", "a\xed\xa0\x80.txt", false},
    {"truncated sequence", "a\xe7\xa1", false},
    {"percent", "100%.txt", false},
    {"question mark", "why?.txt", false},
    {"hash", "#1.txt", false},
    {"compressed suffix at the end", "world.pak.zlib", false},
    {"compressed suffix inside", "a.zlib.txt", false},
    {"set-aside suffix", "core.dll.del", false},
    {"set-aside suffix of a file in a folder", "bin/old.del", false},
    {"the ledger's name", "update.xml", false},
    {"the saved manifest's name", "updateserver.xml", false},
    {"the manifest's signature", "update.xml.minisig", false},
    {"the publisher's lock", ".veltrin-publish.lock", false},
    {"the publisher's journal", ".veltrin-publish.journal", false},
    {"the signature's name below the top", "docs/update.xml.minisig", true},
    {"the lock's name below the top", "data/.veltrin-publish.lock", true},
};

TEST(NameRule, PublishesExactlyTheNamesThatReachThePlayerUnchanged) {
    for (const NameCase& c : kNameCases) {
        const auto why = WhyNameCannotBePublished(c.name);
        EXPECT_EQ(!why.has_value(), c.publishable) << c.label << ": " << why.value_or("");
        if (why) {
            EXPECT_FALSE(why->empty()) << c.label;
        }
    }
}

struct Utf8Case {
    const char* label;
    std::string text;
    bool valid;
};

const Utf8Case kUtf8Cases[] = {
    {"empty", "", true},
    {"ASCII", "abc", true},
    {"two bytes", "\xc3\xa9", true},
    {"three bytes", "\xe7\xa1\xae", true},
    {"four bytes", "\xf0\x9f\x8e\xae", true},
    {"largest code point", "\xf4\x8f\xbf\xbf", true},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false},
    {"lone continuation", "\x80", false},
    {"overlong two bytes", "\xc1\xbf", false},
    {"overlong three bytes", "\xe0\x9f\xbf", false},
    {"surrogate", "\xed\xbf\xbf", false},
    {"five-byte lead", "\xf8\x88\x80\x80\x80", false},
    {"cut short at the end", "ab\xc3", false},
    {"ASCII where a continuation belongs",
     "\xc3"
     "a",
     false},
};

TEST(Utf8, AcceptsWellFormedTextOnly) {
    for (const Utf8Case& c : kUtf8Cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.label;
}

}  // namespace
