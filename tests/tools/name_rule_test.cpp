/*
 * Runs two tables of strings through the checks that decide which file names may be published. The
 * first table goes through the name rule, which returns a reason for a refusal and nothing for a
 * good name; the second goes through the UTF-8 check by itself. Cases share no state, and a
 * failing one is reported by its label while the rest still run.
 */
#include "tools/publish/name_rule.h"

#include <gtest/gtest.h>

#include "tools/publish/utf8.h"

namespace {

struct NameCase {
    const char* label;
    std::string name;
    bool publishable;
};

// Most refusals come with a near miss that must pass. The publisher's and updater's own names are
// reserved at the top folder only and in any case of letters, while .zlib is refused anywhere in a
// name and .del only at its end, so model.delta passes. Device names count by the part before the
// first dot of each path segment: Aux.tar.gz is refused, readme.con and COM10.txt are not.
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
    {"the publisher's record of releases", ".veltrin-publish.releases", false},
    {"a file in the folder of payloads by hash", "by-hash/readme.txt", false},
    {"that folder in capitals", "BY-HASH/a.dat", false},
    {"a file of that folder's name", "by-hash", false},
    {"that folder's name below the top", "data/by-hash/a.dat", true},
    {"a name that begins like that folder's", "by-hash.txt", true},
    {"the signature's name below the top", "docs/update.xml.minisig", true},
    {"the lock's name below the top", "data/.veltrin-publish.lock", true},
    {"the updater's lock", "update.lock", false},
    {"the updater's serial record", "update.serial", false},
    {"the updater's log", "veltrin.log", false},
    {"the older half of the updater's log", "veltrin.log.1", false},
    {"the log's name below the top", "logs/veltrin.log", true},
    {"the ledger in capitals", "UPDATE.XML", false},
    {"the saved manifest in mixed case", "UpdateServer.xml", false},
    {"the serial record in capitals", "Update.Serial", false},
    {"the publisher's lock in capitals", ".VELTRIN-PUBLISH.LOCK", false},
    {"the serial record's name below the top", "data/update.serial", true},
    {"a name that begins like the serial record", "update.serial.txt", true},
    {"a device", "CON", false},
    {"a device with an extension", "nul.txt", false},
    {"a device with two extensions", "Aux.tar.gz", false},
    {"a device as a folder", "data/PRN/a.txt", false},
    {"a numbered port", "com1.log", false},
    {"a numbered printer", "LPT9", false},
    {"a port numbered 10", "COM10.txt", true},
    {"a name beginning with a device's", "console.log", true},
    {"a device's name as the extension", "readme.con", true},
    {"a trailing dot", "readme.", false},
    {"a trailing space", "readme.txt ", false},
    {"a folder with a trailing dot", "docs./a.txt", false},
    {"a folder with a trailing space", "docs /a.txt", false},
    {"the serial record with a trailing dot", "update.serial.", false},
};

TEST(NameRule, PublishesExactlyTheNamesThatReachThePlayerUnchanged) {
    for (const NameCase& c : kNameCases) {
        // A value is the reason for refusing, so an empty optional means the name can be
        // published.
        const auto why = WhyNameCannotBePublished(c.name);
        EXPECT_EQ(!why.has_value(), c.publishable) << c.label << ": " << why.value_or("");
        if (why) {
            // A refusal without words would leave the user guessing which rule the name broke.
            EXPECT_FALSE(why->empty()) << c.label;
        }
    }
}

struct Utf8Case {
    const char* label;
    std::string text;
    bool valid;
};

// The bad sequences sit right at the limits. C1 BF would decode to U+007F, which fits one byte,
// and E0 9F BF to U+07FF, which fits two; both are overlong. ED BF BF gives the surrogate U+DFFF,
// and F4 90 80 80 gives U+110000, one past the largest code point. The last literal is split
// because a hex escape would take the following "a" as another digit.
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
