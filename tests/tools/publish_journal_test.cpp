// The switch journal as the next publish reads it back, and the folders a switch
// flushes.
#include "tools/publish/publish_journal.h"

#include <gtest/gtest.h>

#include "tools/publish/folder_sync.h"

namespace fs = std::filesystem;

namespace {

// Round trip through JournalText and ParseJournal, compared field by field. The first journal has
// names with a space and with non-ASCII letters; the second has no payloads and no signature,
// which must come back as an empty list and an empty optional.
TEST(PublishJournal, ReadsBackWhatItWrote) {
    const PublishJournal journals[] = {
        {{{".publishing-a1", "readme.txt"},
          {"data/new map/.publishing-b2", "data/new map/确定.dat"}},
         ".publishing-c3",
         ".publishing-d4"},
        {{}, ".publishing-c3", std::nullopt},
    };
    for (const PublishJournal& journal : journals) {
        const auto read = ParseJournal(JournalText(journal));
        ASSERT_TRUE(read) << JournalText(journal);
        EXPECT_EQ(read->payloads, journal.payloads);
        EXPECT_EQ(read->manifest, journal.manifest);
        EXPECT_EQ(read->signature, journal.signature);
    }
}

// A journal is a heading line followed by entries of tab-separated fields, each line ended by a
// newline. Exactly one manifest entry is required, and the final newline shows that the last line
// was written whole. Names must stay inside the folder, since the next publish reads them back.
TEST(PublishJournal, RefusesAnythingButAWholeJournalOfNamesInsideTheFolder) {
    // Ends with its newline, so the cases can append entries directly and each differs from a
    // valid journal in the one point its label names.
    const std::string heading = "veltrin-publish journal 1\n";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no heading", "manifest\t.publishing-c3\n"},
        {"another heading", "journal 2\nmanifest\t.publishing-c3\n"},
        {"no manifest", heading + "payload\t.publishing-a1\treadme.txt\n"},
        {"two manifests", heading + "manifest\t.publishing-c3\nmanifest\t.publishing-c4\n"},
        {"a last line cut short", heading + "manifest\t.publishing-c3"},
        {"an unknown entry", heading + "manifest\t.publishing-c3\ndelete\treadme.txt\n"},
        {"a payload without its target", heading + "payload\t.publishing-a1\nmanifest\t.m\n"},
        {"a target above the folder", heading + "payload\t.p\t../www/index.html\nmanifest\t.m\n"},
        {"an absolute target", heading + "payload\t.p\t/etc/passwd\nmanifest\t.m\n"},
        {"a staged file above the folder", heading + "manifest\t../.publishing-c3\n"},
        {"a backslash", heading + "payload\t.p\ta\\b.txt\nmanifest\t.m\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseJournal(c.text)) << c.label;
}

// For maps/castle/keep.dat the result is the root, maps and maps/castle: the file's own folder and
// every one above it, up to the root and no further.
TEST(FoldersHolding, AreEveryFolderFromTheRootDownToEachName) {
    const fs::path root = "/srv/q";
    const struct {
        const char* label;
        std::vector<std::string> names;
        // A set, so a shared folder counts once: a/x.dat, a/b/y.dat and c/z.dat give four folders.
        // Without names not even the root is listed.
        std::set<fs::path> folders;
    } cases[] = {
        {"a file at the top", {"update.xml"}, {root}},
        {"a file in a new folder two deep: both folders' entries live in their parents",
         {"maps/castle/keep.dat"},
         {root, root / "maps", root / "maps/castle"}},
        {"files that share folders",
         {"a/x.dat", "a/b/y.dat", "c/z.dat"},
         {root, root / "a", root / "a/b", root / "c"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldersHolding(root, c.names), c.folders) << c.label;
}

}  // namespace
