/*
 * Runs DeleteStaleFiles against real temporary folders and checks what is left on disk. A file
 * goes when its name ends in exactly ".del", however deep it lies, while a folder stays even under
 * such a name. Two kinds of entry are special: a link is removed or left by its own name without
 * touching its target, and kept downloads are left in place and returned as paths. The tests build
 * a tree with WriteFileBytes, sweep it, then look at the entries again.
 */
#include "session/stale_file_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// The path is relative to the swept folder and may name a folder as well as a file.
struct Expectation {
    const char* path;
    bool survives;
};

// A failed entry does not end the loop, so one run reports every wrong path by name. Paths missing
// from the table are not checked.
void ExpectSurvivors(const TempFolder& folder, std::initializer_list<Expectation> table) {
    for (const Expectation& e : table) EXPECT_EQ(PathExists(folder / e.path), e.survives) << e.path;
}

}  // namespace

TEST(DeleteStaleFiles, DeletesSetAsideFilesThroughoutTheTree) {
    TempFolder folder;
    for (const char* path : {"core.dll987.del", "core.dll", "data/a.dat-12.del", "data/a.dat",
                             "model.delta", "notes.del.txt", "x.del/inner.del", "x.del/keep.txt",
                             "a/b/c/d/deep.dll5.del", "CASE.DEL", ".del"})
        WriteFileBytes(folder / path, "x");

    DeleteStaleFiles(folder.Path());

    // The suffix must be the very end of the name and in lower case: "model.delta",
    // "notes.del.txt" and "CASE.DEL" stay, while the bare ".del" goes. The folder "x.del" loses
    // "inner.del" but keeps itself and "keep.txt".
    ExpectSurvivors(folder, {
                                {"core.dll987.del", false},
                                {"data/a.dat-12.del", false},
                                {"x.del/inner.del", false},
                                {"a/b/c/d/deep.dll5.del", false},
                                {".del", false},
                                {"core.dll", true},
                                {"data/a.dat", true},
                                {"model.delta", true},
                                {"notes.del.txt", true},
                                {"CASE.DEL", true},
                                {"x.del", true},
                                {"x.del/keep.txt", true},
                                {"a/b/c/d", true},
                            });
}

TEST(DeleteStaleFiles, AcceptsAFolderWithoutTrailingSeparatorOrWithBackslashes) {
    for (const char* form : {"no separator", "backslash"}) {
        SCOPED_TRACE(form);
        TempFolder folder;
        WriteFileBytes(folder / "sub/old.del", "x");
        std::string path = folder.Path();
        // Path() ends with a separator, so this leaves the bare folder name. The first round
        // sweeps from there down into "sub"; the second starts in "sub" itself, reached through
        // backslashes.
        path.pop_back();
        if (std::string(form) == "backslash") path += "\\sub\\";
        DeleteStaleFiles(path);
        EXPECT_FALSE(PathExists(folder / "sub/old.del"));
    }
}

// Making links takes privileges on Windows.
#if !defined(_WIN32)
// The sweep stays inside the program folder: a link is never followed, and a
// link named like a set-aside file goes without what it points to.
TEST(DeleteStaleFiles, DoesNotFollowLinks) {
    TempFolder folder;
    TempFolder outside;
    WriteFileBytes(outside / "victim.del", "keep me");
    WriteFileBytes(outside / "target.dll", "keep me too");
    // "victim.del" lies behind this link and would be deleted if the sweep walked through it. The
    // link's own name lacks the suffix, so it must stay.
    std::filesystem::create_directory_symlink(outside.Path(), folder / "linked");
    // Unlike a real folder named this way, a link to a folder is removed.
    std::filesystem::create_directory_symlink(outside.Path(), folder / "linked-folder.del");
    std::filesystem::create_symlink(outside / "target.dll", folder / "link.dll1.del");

    DeleteStaleFiles(folder.Path());

    EXPECT_EQ(ReadFileBytes(outside / "victim.del"), "keep me");
    EXPECT_EQ(ReadFileBytes(outside / "target.dll"), "keep me too");
    EXPECT_TRUE(PathExists(folder / "linked"));
    EXPECT_FALSE(PathExists(folder / "linked-folder.del"));
    EXPECT_FALSE(PathExists(folder / "link.dll1.del"));
}
#endif

TEST(DeleteStaleFiles, EmptyOrMissingFolderEndsQuietly) {
    TempFolder folder;
    DeleteStaleFiles(folder.Path());
    // is_empty throws for a missing path, so this also proves that the swept folder itself is
    // still there.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    DeleteStaleFiles(folder / "missing/");
    EXPECT_FALSE(PathExists(folder / "missing"));
}

// A large download's kept content and record end like set-aside files but are
// left for the run, which learns where they are; a record's own temporary
// save is swept like any other.
TEST(DeleteStaleFiles, LeavesKeptDownloadsAndNamesThem) {
    TempFolder folder;
    for (const char* path : {"data/world.pak.partial.del", "data/world.pak.partial.xml.del",
                             "data/world.pak.partial.xml.del.Ab12Cd.del",
                             "data/world.pak.Zx98Yw.del", "big.partial.del"})
        WriteFileBytes(folder / path, "x");

    std::vector<std::string> kept = DeleteStaleFiles(folder.Path());

    // Sorted because the test does not rely on the order in which the sweep returns paths.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{folder / "big.partial.del",
                                              folder / "data/world.pak.partial.del",
                                              folder / "data/world.pak.partial.xml.del"}));
    // "world.pak.partial.xml.del.Ab12Cd.del" contains a kept name but does not end in one, so it
    // is deleted.
    ExpectSurvivors(folder, {
                                {"data/world.pak.partial.del", true},
                                {"data/world.pak.partial.xml.del", true},
                                {"big.partial.del", true},
                                {"data/world.pak.partial.xml.del.Ab12Cd.del", false},
                                {"data/world.pak.Zx98Yw.del", false},
                            });
}
