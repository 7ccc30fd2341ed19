// The status line's text.
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

namespace {

TEST(FormatStatusLine, NamesTheManifestWhileNoFileIsPending) {
    // With nothing pending the given name is not used: the text is fixed.
    EXPECT_EQ(FormatStatusLine(0, 0, "update.xml"), "正在下载更新脚本文件");
}

TEST(FormatStatusLine, CountsTheFilesLeftAndNamesTheCurrentOne) {
    // The count is pending less done: 5 - 2 = 3.
    EXPECT_EQ(FormatStatusLine(5, 2, "a.dat.zlib"), "剩余3个文件/正在下载:a.dat.zlib");
    EXPECT_EQ(FormatStatusLine(1, 0, "游戏.exe"), "剩余1个文件/正在下载:游戏.exe");
}

TEST(FormatStatusLine, NeverCountsBelowNoFileLeft) {
    EXPECT_EQ(FormatStatusLine(2, 3, "b"), "剩余0个文件/正在下载:b");
    // The numbers must be compared before they are subtracted. In 32 bits 1 - 4000000000 wraps to
    // 294967297, which looks like a valid count even when read as signed.
    EXPECT_EQ(FormatStatusLine(1, 4000000000u, "b"), "剩余0个文件/正在下载:b");
}

TEST(FormatStatusLine, CutsALongLineAt127Units) {
    // The limit counts UTF-16 units, not the bytes of the UTF-8 string: 12 units of text and 115
    // of the 200 x's.
    const std::string line = FormatStatusLine(5, 2, std::string(200, 'x'));
    const QString shown = QString::fromStdString(line);
    EXPECT_EQ(shown.size(), 127);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("剩余3个文件/正在下载:xxx")));
}

TEST(FormatStatusLine, NeverCutsACharacterOutsideTheBasicPlaneInHalf) {
    // "剩余3个文件/正在下载:" is 12 units; 114 more reach 126, the 127th unit
    // would be the first half of the pair.
    const std::string name = std::string(114, 'x') + "\xF0\x9F\x98\x80" + "tail";
    const QString shown = QString::fromStdString(FormatStatusLine(5, 2, name));
    // The whole pair is dropped, which leaves one unit of the limit unused.
    EXPECT_EQ(shown.size(), 126);
    EXPECT_FALSE(shown.back().isHighSurrogate());
}

}  // namespace
