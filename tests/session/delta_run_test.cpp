// Which downloads of a run may take their files as ranges, and how the run
// counts the bytes such a download fetches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/session/session_fixture.h"
#include "tests/support/signing_key_pair.h"

namespace {

// Parentheses matter here: with braces the string would hold the two characters numbered 64 and
// 'a' instead of 64 letters.
const std::string kIndexHash(64, 'a');

std::string Manifest(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\">\n" + items +
           "</root>\n";
}

// The name has to stay the first attribute, since RunCases cuts it out of the finished text at a
// fixed offset.
std::string Item(const std::string& name, const std::string& extra) {
    return "<item name=\"" + name + "\" size=\"100000\" version=\"2\" sha256=\"" +
           std::string(64, 'b') + "\" " + extra + "/>\n";
}

// Both attributes are always written, so the row for an index without its hash spells out its
// single attribute by hand.
std::string Indexed(const std::string& index, const std::string& hash = kIndexHash) {
    return "chunkindex=\"" + index + "\" chunkindexsha256=\"" + hash + "\"";
}

struct Case {
    const char* name;
    std::string item;
    bool installed;  // the file's old version is in the program folder
    bool takesRangesUnsigned;
    bool takesRangesSigned;
};

// All rows share one manifest, so each needs a file name of its own. The rows with a missing or
// malformed hash are the ones where the two columns part: an unsigned run takes ranges there, a
// signed run does not.
const Case kCases[] = {
    {"an index and the old file", Item("a.pak", Indexed("a.pak.zlib.chunks")), true, true, true},
    {"a compressed payload's index", Item("b.pak.zlib", Indexed("b.pak.zlib.chunks")), true, true,
     true},
    {"no old file", Item("c.pak", Indexed("c.pak.zlib.chunks")), false, false, false},
    {"no index", Item("d.pak", ""), true, false, false},
    {"an index without its hash", Item("e.pak", "chunkindex=\"e.pak.zlib.chunks\""), true, true,
     false},
    {"an index with a malformed hash", Item("f.pak", Indexed("f.pak.zlib.chunks", "xyz")), true,
     true, false},
    {"an index outside the server folder", Item("g.pak", Indexed("../g.chunks")), true, false,
     false},
    {"the manifest for an index", Item("h.pak", Indexed("update.xml")), true, false, false},
};

void RunCases(SessionFixture& session, bool signedRun) {
    std::string items;
    for (const Case& c : kCases) {
        items += c.item;
        // The opening text up to the first quote is 12 characters long, so the name starts at 12.
        // For a.pak the closing quote is at 17, which gives a length of 5.
        const std::string name = c.item.substr(12, c.item.find('"', 12) - 12);
        // The old version lies under the installed name: b.pak.zlib is looked for as b.pak,
        // without the 5 characters of the suffix.
        const std::string installed =
            name.ends_with(".zlib") ? name.substr(0, name.size() - 5) : name;
        if (c.installed) WriteFileBytes(session.program / installed, "old");
    }
    session.ProcessManifestText(Manifest(items));
    // Unanswered, every download fails before its body, and the next one starts.
    session.AnswerAll();
    for (const Case& c : kCases) {
        const std::string name = c.item.substr(12, c.item.find('"', 12) - 12);
        EXPECT_EQ(session.fetcher.takesRanges[session.FileUrl(name)],
                  signedRun ? c.takesRangesSigned : c.takesRangesUnsigned)
            << c.name << (signedRun ? ", signed" : ", unsigned");
    }
}

// Each run gets its own session, so neither the files nor the recorded requests of the unsigned
// run can reach the signed one.
TEST(DeltaRun, AFileTakesRangesOnlyWithAnIndexItMayTrustAndItsOldVersionAtHand) {
    SessionFixture unsignedRun(std::nullopt);
    RunCases(unsignedRun, false);
    SigningKeyPair keys;
    SessionFixture signedRun(keys.publicKey);
    RunCases(signedRun, true);
}

// The bar fills with what is fetched: a file made from ranges counts the bytes
// its download tells, not its payload's size; other files count their size.
TEST(DeltaRun, CountsWhatADownloadFromRangesFetches) {
    SessionFixture session(std::nullopt);
    // Without this old version a.pak would be fetched whole and counted by its size.
    WriteFileBytes(session.program / "a.pak", "old");
    session.ProcessManifestText(Manifest(Item("a.pak", Indexed("a.pak.zlib.chunks")) +
                                         "<item name=\"b.dat\" size=\"50\" version=\"1\"/>\n"));
    const std::string a = session.FileUrl("a.pak");
    const std::string b = session.FileUrl("b.dat");
    // Until the download tells its own total, a.pak counts with its manifest size: 100000 + 50.
    EXPECT_EQ(session.run->Progress().bytesTotal, 100050u);
    session.run->OnCheckTime(a, "");
    session.run->OnCheckTime(b, "");
    // The 6000 bytes told here replace the 100000, so the total falls to 6000 + 50.
    session.run->OnDownProgress(a, 1000, 6000);
    EXPECT_EQ(session.run->Progress().bytesTotal, 6050u);
    EXPECT_EQ(session.run->Progress().bytesDone, 1000u);
    // b.dat has no index, so the 70 it tells is ignored and its manifest size of 50 stays in the
    // total.
    session.run->OnDownProgress(b, 10, 70);
    EXPECT_EQ(session.run->Progress().bytesTotal, 6050u);
    session.run->OnDownProgress(a, 6000, 6000);
    EXPECT_EQ(session.run->Progress().bytesDone, 6010u);
    // 601000 / 6050 is cut down to 99, as b.dat still lacks 40 bytes.
    EXPECT_EQ(session.run->Progress().percent, 6010u * 100 / 6050);
}

}  // namespace
