// A downloaded file arrives in pieces of any size, may start over, and reaches its
// target only when installed whole.
#include "session/incoming_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "signing/sha256_digest.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zlib_payload.h"

namespace {

// Handed to each Install; none of the targets in these tests has this name.
const std::string kProgram = "quillo-other";

// Text that compresses, but not to nothing.
std::string VariedText(size_t length) {
    // Rows run "row 0", "row 7919", "row 15838" and so on. The loop may overshoot within its last
    // row, so the resize cuts the text to exactly the length asked for.
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) text += "row " + std::to_string(i * 7919) + '\n';
    text.resize(length);
    return text;
}

// Hands body over in pieces of pieceSize, after a false start of its first third
// that the download then starts over from.
void Arrive(IncomingFile& file, const std::string& body, size_t pieceSize) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    // Append and Restart are expected to report no error even for the bodies that are not valid
    // streams. A bad payload shows only in the outcome of Install.
    EXPECT_FALSE(file.Append(bytes, body.size() / 3));
    EXPECT_FALSE(file.Restart());
    // The last piece is whatever is left: "new content" in pieces of 4 arrives as 4, 4 and 3
    // bytes. A piece size above the body's length hands it over in one call.
    for (size_t offset = 0; offset < body.size(); offset += pieceSize)
        EXPECT_FALSE(file.Append(bytes + offset, std::min(pieceSize, body.size() - offset)));
    file.Finish();
}

TEST(IncomingFile, ArrivesInPiecesOfAnySize) {
    const std::string large = VariedText(3 << 20);  // more than one piece of inflated content
    std::string cutShort = ZlibPayload(large);
    // Half of the payload keeps a valid beginning, so inflating starts well and only the missing
    // end gives the damage away.
    cutShort.resize(cutShort.size() / 2);
    // A target ending in .zlib is inflated and installed without that ending, so each case ends up
    // at a.dat. A declared length is an upper bound: 3 bytes declared as 100 are accepted, 3 MiB
    // declared as 1 MiB are corrupt. The body that is no stream gives its length of 12 because it
    // contains zero bytes, at which the literal would otherwise end.
    struct Case {
        const char* name;
        const char* target;
        std::string body;
        bool written;
        std::string content;
    } cases[] = {
        {"plain", "a.dat", large, true, large},
        {"compressed", "a.dat.zlib", ZlibPayload(large), true, large},
        {"compressed, declared longer", "a.dat.zlib", ZlibPayload("abc", 100), true, "abc"},
        {"compressed, bytes after the stream", "a.dat.zlib", ZlibPayload(large) + "tail", true,
         large},
        {"compressed, content longer than declared",
         "a.dat.zlib",
         ZlibPayload(large, 1 << 20),
         false,
         {}},
        {"compressed, stream cut short", "a.dat.zlib", cutShort, false, {}},
        {"compressed, not a stream",
         "a.dat.zlib",
         std::string("\x10\0\0\0not zlib", 12),
         false,
         {}},
    };
    for (const Case& c : cases) {
        // The first size delivers each body whole, 4093 divides no power of two and so drifts
        // against buffers of such sizes, and 1 splits everything that can be split.
        for (size_t pieceSize : {size_t{1} << 30, size_t{4093}, size_t{1}}) {
            if (pieceSize == 1 && c.body.size() > 100000) continue;  // a byte at a time is slow
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceSize));
            TempFolder folder;
            // Known old content shows both that nothing touches the target before Install and that
            // a corrupt payload leaves it as it was.
            WriteFileBytes(folder / "a.dat", "old content");

            IncomingFile file(folder / c.target);
            Arrive(file, c.body, pieceSize);
            // Until installed, the target is its old self.
            EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old content");
            const WriteOutcome outcome = file.Install(kProgram);

            EXPECT_EQ(outcome.kind,
                      c.written ? WriteOutcome::Kind::Written : WriteOutcome::Kind::Corrupt);
            EXPECT_EQ(ReadFileBytes(folder / "a.dat"), c.written ? c.content : "old content");
            // Checked while the IncomingFile still exists, so Install itself must have removed the
            // temporary file, also when it refused the payload.
            EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"a.dat"});
        }
    }
}

TEST(IncomingFile, ADamagedStreamLeavesNoTemporaryFileEvenBeforeItEnds) {
    TempFolder folder;
    std::string payload = ZlibPayload(VariedText(1 << 20));
    // Flips four bits of the middle byte, leaving the start of the stream intact, so the damage
    // comes up after content has already been inflated.
    payload[payload.size() / 2] ^= 0x55;
    IncomingFile file(folder / "a.dat.zlib");

    file.Append(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());

    // Neither Finish nor Install has run yet, so the temporary file must have gone during Append.
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{});
    file.Finish();
    // The damage is remembered: Finish after it does not turn the outcome into a success.
    EXPECT_EQ(file.Install(kProgram).kind, WriteOutcome::Kind::Corrupt);
}

TEST(IncomingFile, OneDroppedBeforeItsInstallLeavesNothingBehind) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "old content");
    {
        // The folder "sub" does not exist yet; the download creates it, and it stays, empty, after
        // the file is dropped.
        IncomingFile file(folder / "sub/a.dat");
        Arrive(file, "new content", 4);
        EXPECT_EQ(NamesIn(folder / "sub").size(), 1u) << "the finished content waits beside";
    }
    // The inner scope has ended, so the destructor has deleted the finished content that was never
    // installed.
    EXPECT_EQ(NamesIn(folder / "sub"), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old content");
}

// Made durable as a group, each file is installed as it would be alone, and one
// that broke, or never finished, stays out without holding up the others.
TEST(IncomingFile, AGroupMadeDurableTogetherInstallsEachFileOnItsOwnMerits) {
    TempFolder folder;
    WriteFileBytes(folder / "old.dat", "old content");
    std::string cutShort = ZlibPayload(VariedText(1 << 16));
    cutShort.resize(cutShort.size() / 2);
    // The targets lie in three different folders, two of them not there yet, so the group cannot
    // depend on a shared one.
    IncomingFile plain(folder / "one/a.dat");
    IncomingFile packed(folder / "two/b.dat.zlib");
    IncomingFile broken(folder / "c.dat.zlib");
    IncomingFile unfinished(folder / "old.dat");
    Arrive(plain, "plain content", 5);
    Arrive(packed, ZlibPayload("packed content"), 7);
    Arrive(broken, cutShort, 1000);
    // Appended to directly rather than through Arrive, which would have called Finish.
    unfinished.Append(reinterpret_cast<const uint8_t*>("new"), 3);

    // Called after Finish on the files that are complete, and before any Install. It gives no
    // result here; what became of each file shows in its own Install.
    IncomingFile::MakeDurableTogether({&plain, &packed, &broken, &unfinished});

    EXPECT_EQ(plain.Install(kProgram).kind, WriteOutcome::Kind::Written);
    EXPECT_EQ(packed.Install(kProgram).kind, WriteOutcome::Kind::Written);
    EXPECT_EQ(broken.Install(kProgram).kind, WriteOutcome::Kind::Corrupt);
    // The exact kind is left open; what matters is that the old content is not replaced.
    EXPECT_NE(unfinished.Install(kProgram).kind, WriteOutcome::Kind::Written);
    EXPECT_EQ(ReadFileBytes(folder / "one/a.dat"), "plain content");
    EXPECT_EQ(ReadFileBytes(folder / "two/b.dat"), "packed content");
    EXPECT_EQ(ReadFileBytes(folder / "old.dat"), "old content");
    // No c.dat and no temporary names remain, though all four objects are still alive.
    EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"old.dat", "one", "two"}));
}

TEST(IncomingFile, OneThatNeverFinishedIsNotInstalled) {
    TempFolder folder;
    WriteFileBytes(folder / "a.dat", "old content");
    IncomingFile file(folder / "a.dat");
    file.Append(reinterpret_cast<const uint8_t*>("new"), 3);

    // Install without a Finish must refuse, since the three bytes so far may be only the start of
    // the file.
    EXPECT_NE(file.Install(kProgram).kind, WriteOutcome::Kind::Written);
    EXPECT_EQ(ReadFileBytes(folder / "a.dat"), "old content");
}

TEST(IncomingFile, ChecksThePayloadAgainstTheExpectedHash) {
    const std::string payload = ZlibPayload("content");
    // The hash covers the payload as served, still compressed, not the content it inflates to.
    const std::string hash =
        Sha256Hex(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    // The extra byte after the stream would not stop an install, yet it changes the hash. The
    // first case serves bytes that are no stream and still matches, so this check does not depend
    // on inflating.
    struct Case {
        const char* name;
        std::string expected;
        std::string served;
        bool matches;
    } cases[] = {
        {"no hash expected", "", "anything", true},
        {"the payload as hashed", hash, payload, true},
        {"one byte changed", hash, payload.substr(0, payload.size() - 1) + "!", false},
        {"one byte more", hash, payload + "!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        IncomingFile file(folder / "a.dat.zlib", c.expected);
        // Arrive starts over after a third of the body, so the hash matches only if Restart also
        // drops the bytes hashed until then.
        Arrive(file, c.served, 3);
        EXPECT_EQ(file.MatchesExpectedHash(), c.matches);
    }
}

}  // namespace
