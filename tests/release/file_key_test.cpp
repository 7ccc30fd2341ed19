// The file a name lands on, under each system's rules: what the updater compares
// with its own files and with the other items, and what the publisher refuses.
#include "release/file_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::NameSystem;

// Each row is run under both systems. Where only the letter case differs between the two keys, the
// row shows that folding to capitals belongs to Windows alone.
struct KeyCase {
    const char* label;
    std::string name;
    std::string posixKey;
    std::string windowsKey;
};

// Backslashes count as separators under Posix too, so ".\\data\\x.bin.zlib" loses its dot segment
// and its final ".zlib" and becomes "data/x.bin" there, "DATA/X.BIN" on Windows. The suffix is
// matched by exact case even on Windows, hence "X.BIN.ZLIB" keeps it. Only Windows drops dots and
// spaces at the end of a segment, folders included. Letters without a capital in its table, and
// bytes that are not valid UTF-8, pass through unchanged.
const KeyCase kKeyCases[] = {
    {"a plain name", "readme.txt", "readme.txt", "README.TXT"},
    {"a dot segment in front", "./update.serial", "update.serial", "UPDATE.SERIAL"},
    {"dot segments and doubled separators inside", "data/.//./maps//castle.dat",
     "data/maps/castle.dat", "DATA/MAPS/CASTLE.DAT"},
    {"backslashes", "data\\maps\\castle.dat", "data/maps/castle.dat", "DATA/MAPS/CASTLE.DAT"},
    {"a compressed payload", "update.serial.zlib", "update.serial", "UPDATE.SERIAL"},
    {"a compressed payload behind a dot segment", ".\\data\\x.bin.zlib", "data/x.bin",
     "DATA/X.BIN"},
    {"a compressed suffix in the middle", "a.zlib.txt", "a.zlib.txt", "A.ZLIB.TXT"},
    {"a compressed suffix in capitals is part of the name", "x.bin.ZLIB", "x.bin.ZLIB",
     "X.BIN.ZLIB"},
    {"a trailing dot", "update.serial.", "update.serial.", "UPDATE.SERIAL"},
    {"trailing spaces and dots", "update.serial . ", "update.serial . ", "UPDATE.SERIAL"},
    {"a folder with a trailing dot", "data./a.txt", "data./a.txt", "DATA/A.TXT"},
    {"a dot-name keeps its dot", ".hidden", ".hidden", ".HIDDEN"},
    {"leading spaces stay", " a.txt", " a.txt", " A.TXT"},
    {"Latin-1", "café/Ærø.txt", "café/Ærø.txt", "CAFÉ/ÆRØ.TXT"},
    {"Latin Extended-A", "łódź-ő-ž-ĳ", "łódź-ő-ž-ĳ", "ŁÓDŹ-Ő-Ž-Ĳ"},
    {"dotless i and long s have no capital here", "ıſ", "ıſ", "ıſ"},
    {"Greek with accents and final sigma", "λόγος-ή", "λόγος-ή", "ΛΌΓΟΣ-Ή"},
    {"Cyrillic", "жук-ёлка", "жук-ёлка", "ЖУК-ЁЛКА"},
    {"fullwidth Latin", "ｄａｔａ", "ｄａｔａ", "ＤＡＴＡ"},
    {"Chinese has no case", "lang/确定.ini", "lang/确定.ini", "LANG/确定.INI"},
    {"a byte that is not UTF-8 stays as it is", "caf\xe9.txt", "caf\xe9.txt", "CAF\xe9.TXT"},
    {"a sequence cut short stays as it is", "a\xc3", "a\xc3", "A\xc3"},
};

TEST(InstalledFileKey, IsTheFileTheNameLandsOnUnderEachSystem) {
    for (const KeyCase& c : kKeyCases) {
        EXPECT_EQ(InstalledFileKey(c.name, NameSystem::Posix), c.posixKey) << c.label;
        EXPECT_EQ(InstalledFileKey(c.name, NameSystem::Windows), c.windowsKey) << c.label;
    }
}

TEST(InstalledFileKey, TellsNamesOfOneFileFromNamesOfTwo) {
    // These rows check what callers rely on, that two keys are equal exactly when the names land
    // on one file, without fixing how a key is spelled.
    struct PairCase {
        const char* first;
        const char* second;
        bool oneFileOnPosix;
        bool oneFileOnWindows;
    };
    // "readme.txt" and "readme.txt." differ under Posix but meet on Windows, where the trailing
    // dot falls away. Of the suffixes here only ".zlib" is removed, so "a.zlib" is the same file
    // as "a", while "a.dat.del" stays apart from "a.dat".
    const PairCase cases[] = {
        {"a.dat", "./a.dat", true, true},
        {"a.dat", "a.dat.zlib", true, true},
        {"data/a.dat", "data\\a.dat", true, true},
        {"Readme.TXT", "readme.txt", false, true},
        {"readme.txt", "readme.txt.", false, true},
        {"Ärger.txt", "ärger.txt", false, true},
        {"a.dat", "a.dat.del", false, false},
        {"a.dat", "b.dat", false, false},
        {"a.zlib", "a", true, true},
        {"data/a.dat", "data2/a.dat", false, false},
    };
    for (const PairCase& c : cases) {
        // Two booleans are compared, so a failure would show only true or false; the message adds
        // the pair of names.
        EXPECT_EQ(InstalledFileKey(c.first, NameSystem::Posix) ==
                      InstalledFileKey(c.second, NameSystem::Posix),
                  c.oneFileOnPosix)
            << c.first << " / " << c.second;
        EXPECT_EQ(InstalledFileKey(c.first, NameSystem::Windows) ==
                      InstalledFileKey(c.second, NameSystem::Windows),
                  c.oneFileOnWindows)
            << c.first << " / " << c.second;
    }
}

// There is a column for Windows only, because Posix is expected to hold the name in every row.
struct HoldCase {
    const char* label;
    std::string name;
    bool windowsHolds;
};

// A device is recognised in any segment and any letter case, by the part before the first dot with
// its trailing spaces removed: "Prn.tar.gz" gives "Prn" and "CON .txt" gives "CON". The whole part
// must match, so "console.log" and "icon" pass. Numbered ports run from 1 to 9, which leaves COM0
// and COM10 as ordinary names. Trailing dots and spaces are refused in folders as well as in the
// last segment.
const HoldCase kHoldCases[] = {
    {"a plain name", "data/readme.txt", true},
    {"dot segments", "./data/./a.txt", true},
    {"a dot-name", "data/..hidden", true},
    {"a device", "CON", false},
    {"a device in small letters", "nul", false},
    {"a device with an extension", "aux.txt", false},
    {"a device with two extensions", "Prn.tar.gz", false},
    {"a device with spaces before its extension", "CON .txt", false},
    {"a device as a folder", "data/LPT1/a.txt", false},
    {"a numbered port", "com9.log", false},
    {"the last numbered printer", "LPT9", false},
    {"a port numbered 0", "COM0.txt", true},
    {"a port numbered 10", "COM10", true},
    {"a longer name starting as a device", "console.log", true},
    {"a device name as the extension", "readme.con", true},
    {"a name ending in a device name", "icon", true},
    {"a trailing dot", "readme.", false},
    {"a trailing space", "readme.txt ", false},
    {"a folder with a trailing dot", "docs./a.txt", false},
    {"a folder with a trailing space", "docs /a.txt", false},
    {"a leading space", " readme.txt", true},
};

TEST(CanHoldName, RefusesOnWindowsOnlyTheNamesItCannotKeep) {
    for (const HoldCase& c : kHoldCases) {
        EXPECT_TRUE(CanHoldName(c.name, NameSystem::Posix)) << c.label;
        EXPECT_EQ(CanHoldName(c.name, NameSystem::Windows), c.windowsHolds) << c.label;
    }
}

}  // namespace
