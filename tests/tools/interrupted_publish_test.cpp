// A publish killed among the renames that switch the served release, and the
// next publish, which completes that switch before its own work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>

#include "signing/minisign_public_key.h"
#include "signing/minisign_signature.h"
#include "signing/sha256_digest.h"
#include "tests/tools/preloaded_publish.h"
#include "tests/tools/publisher_fixture.h"
#include "tests/tools/tool_keys.h"
#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";

// How the real veltrin-publish ended, killed right after the rename to name.
int RunKilledAfterRenameTo(const std::string& name, const std::vector<std::string>& arguments) {
    // The result is a raw wait status, to be read with WIFSIGNALED or WIFEXITED. The preloaded
    // library compares the end of the path after a slash, so "update.xml" does not match the
    // rename to "update.xml.minisig".
    return RunPreloadedPublish({"VELTRIN_TEST_KILL_AFTER_RENAME_TO=" + name}, arguments);
}

std::string HashOfFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::string> LeftoversIn(const std::string& folder) {
    std::vector<std::string> leftovers;
    // Recursive, because temporary files may lie in subfolders too. Paths are given relative to
    // the folder so that a failure shows where each one was left.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".publishing-") || name == ".veltrin-publish.journal")
            leftovers.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    return leftovers;
}

// One point of death in the switch. Cases with signedRelease also publish with a key and check the
// signature at the end.
struct KillCase {
    const char* label;
    std::string killedAfter;  // the file whose rename the publish does not survive
    bool signedRelease;
};

bool SignatureMatchesManifest(const PublisherFixture& fixture, const ToolKeys& keys) {
    // A key that does not parse or a missing signature file counts as a mismatch, so the caller
    // gets false and not a crash.
    const auto key = ParseMinisignPublicKey(keys.PublicLine());
    return key && PathExists(fixture.ServerFile("update.xml.minisig")) &&
           VerifyMinisignSignature(*key, ReadFileBytes(fixture.ServerFile("update.xml")),
                                   ReadFileBytes(fixture.ServerFile("update.xml.minisig")));
}

// The cases follow the order of the switch: payloads first, then the manifest, then its signature.
// The last two die after the same rename but leave different work: with a key the signature is
// still to come, without one only the journal is left.
const KillCase kKillCases[] = {
    {"the first changed payload, before the others and the manifest", "data/world.dat", false},
    {"a payload in a folder made for it", "maps/new/castle.dat", false},
    {"the manifest, before its signature", "update.xml", true},
    {"the manifest, before the journal was cleared", "update.xml", false},
};

TEST(InterruptedPublish, TheNextPublishCompletesTheSwitchAndServesAWholeRelease) {
    const ToolKeys keys;
    for (const KillCase& c : kKillCases) {
        // A fresh release and server for each case, so serials start at 1 and nothing is left over
        // from the case before.
        PublisherFixture f;
        std::vector<std::string> options;
        if (c.signedRelease) options = {"--sign-key", keys.SecretFile()};
        f.Put(kLobby, "#!/bin/sh\n");
        f.Put("data/world.dat", RandomBytes(300000, 1));
        f.Put("readme.txt", "first\n");
        f.Put("unchanged.dat", RandomBytes(1000, 2));
        ASSERT_EQ(f.Publish(options).status, kPublished) << c.label;

        // The second release changes two files, adds one in a new folder and leaves unchanged.dat
        // alone, so the switch that gets killed has several renames to make.
        f.Put("data/world.dat", RandomBytes(300000, 3));
        f.Put("maps/new/castle.dat", RandomBytes(5000, 4));
        f.Put("readme.txt", "second\n");
        std::vector<std::string> arguments = options;
        arguments.push_back(f.Release());
        arguments.push_back(f.Server());
        const int killed = RunKilledAfterRenameTo(c.killedAfter, arguments);
        // Without this check a publish that ended normally, because no rename matched, would let
        // the rest of the test pass without any interruption.
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL)
            << c.label << ": the publish was not killed at that rename (status " << killed << ")";

        // Taken before the dry run, which must report the waiting publish and yet leave the
        // half-switched folder as it is.
        const auto killedState = f.ServerFiles();
        std::vector<std::string> dryRun = options;
        dryRun.push_back("--dry-run");
        const PublisherRun looked = f.Publish(dryRun);
        EXPECT_EQ(looked.status, kPublished) << c.label << ": " << looked.err;
        EXPECT_NE(looked.out.find("An interrupted publish awaits completion"), std::string::npos)
            << c.label << ": " << looked.out;
        EXPECT_EQ(f.ServerFiles(), killedState) << c.label << ": a dry run completes nothing";

        const PublisherRun next = f.Publish(options);

        ASSERT_EQ(next.status, kPublished) << c.label << ": " << next.err;
        // The first publish was serial 1 and the killed one 2. The next one completes 2 and then
        // publishes its own release as 3, which the manifest shows below.
        EXPECT_NE(next.out.find("Completed the interrupted publish of serial 2."),
                  std::string::npos)
            << c.label << ": " << next.out;
        EXPECT_NE(next.out.find(": 0 written"), std::string::npos)
            << c.label
            << ": the killed publish's payloads are used, not written again: " << next.out;
        const auto served = ReadPublishedManifest(f.Server());
        ASSERT_TRUE(served) << c.label;
        EXPECT_EQ(served->serial, 3u) << c.label;
        // The lobby program, world.dat, readme.txt, unchanged.dat and the added castle.dat.
        EXPECT_EQ(served->items.size(), 5u) << c.label;
        for (const PublishedItem& item : served->items) {
            ASSERT_TRUE(PathExists(f.ServerFile(item.name))) << c.label << ": " << item.name;
            EXPECT_EQ(fs::file_size(f.ServerFile(item.name)), item.size) << c.label;
            // Size and hash are taken from the served files, so a manifest that was switched
            // without its payloads would show here.
            EXPECT_EQ(HashOfFile(f.ServerFile(item.name)), item.sha256)
                << c.label << ": " << item.name;
        }
        EXPECT_EQ(ReadFileBytes(f.ServerFile("readme.txt")), "second\n") << c.label;
        if (c.signedRelease) {
            EXPECT_TRUE(SignatureMatchesManifest(f, keys)) << c.label;
        }
        EXPECT_EQ(LeftoversIn(f.Server()), std::vector<std::string>{}) << c.label;
    }
}

// The hashes a manifest names: of every payload and chunk index.
std::set<std::string> HashesNamedBy(const PublishedManifest& manifest) {
    std::set<std::string> hashes;
    for (const PublishedItem& item : manifest.items) {
        hashes.insert(item.sha256);
        // Items without chunks have an empty index hash. Left in, it would later be looked up as a
        // file in by-hash/.
        if (!item.chunkIndexSha256.empty()) hashes.insert(item.chunkIndexSha256);
    }
    return hashes;
}

// A publish killed right after any rename or hard link it makes, by-hash files
// and the record of releases included: the next publish leaves the folder
// serving a whole release, every payload under its name and by its hash, and
// keeps serving by hash the payloads of the release before.
TEST(InterruptedPublish, APublishKilledAtAnyRenameOrLinkConvergesWithTheNext) {
    // Bounds the loop below in case the publish never gets through without being killed.
    constexpr int kMostNameChanges = 100;
    const ToolKeys keys;
    for (const bool signedRelease : {false, true}) {
        bool ranToItsEnd = false;
        int change = 1;
        // Each pass kills one name change later than the last, on fresh folders. If a publish
        // makes n changes, passes 1 to n are killed and pass n + 1 runs to its end, which leaves
        // change at n + 2.
        for (; !ranToItsEnd && change < kMostNameChanges; ++change) {
            const std::string label = std::string(signedRelease ? "signed" : "unsigned") +
                                      ", killed at name change " + std::to_string(change);
            PublisherFixture f;
            // At 64K, or 65,536 bytes, the 300,000 bytes of world.dat are chunked and the other
            // files are not, so the changes include those of a chunk index.
            std::vector<std::string> options = {"--delta-above", "64K"};
            if (signedRelease) options.insert(options.end(), {"--sign-key", keys.SecretFile()});
            f.Put(kLobby, "#!/bin/sh\n");
            f.Put("data/world.dat", RandomBytes(300000, 1));
            f.Put("readme.txt", "first\n");
            ASSERT_EQ(f.Publish(options).status, kPublished) << label;
            // Kept from before the second publish: these hashes must still be served by hash at
            // the end, though the new manifest no longer names all of them.
            const std::set<std::string> first = HashesNamedBy(*ReadPublishedManifest(f.Server()));

            f.Put("data/world.dat", RandomBytes(300000, 3));
            f.Put("maps/new/castle.dat", RandomBytes(5000, 4));
            f.Put("readme.txt", "second\n");
            std::vector<std::string> arguments = options;
            arguments.push_back(f.Release());
            arguments.push_back(f.Server());
            const int status = RunPreloadedPublish(
                {"VELTRIN_TEST_KILL_AT_NAME_CHANGE=" + std::to_string(change)}, arguments);
            // An ordinal beyond the last change never fires, and the process then exits by itself.
            // Any other ending is an error, as the next assertion says.
            ranToItsEnd = WIFEXITED(status) && WEXITSTATUS(status) == kPublished;
            ASSERT_TRUE(ranToItsEnd || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
                << label << ": status " << status;
            // When the publish reached its end by itself, its own result is checked, with no
            // second publish to mend it.
            if (!ranToItsEnd) {
                const PublisherRun next = f.Publish(options);
                ASSERT_EQ(next.status, kPublished) << label << ": " << next.err;
            }

            const auto served = ReadPublishedManifest(f.Server());
            ASSERT_TRUE(served) << label;
            EXPECT_EQ(served->items.size(), 4u) << label;
            for (const PublishedItem& item : served->items) {
                EXPECT_EQ(HashOfFile(f.ServerFile(item.name)), item.sha256)
                    << label << ": " << item.name;
            }
            std::set<std::string> byHash = HashesNamedBy(*served);
            // The union of both releases: unchanged files share a hash and are checked once.
            byHash.insert(first.begin(), first.end());
            for (const std::string& hash : byHash)
                EXPECT_EQ(HashOfFile(f.ServerFile("by-hash/" + hash)), hash) << label;
            EXPECT_EQ(ReadFileBytes(f.ServerFile("readme.txt")), "second\n") << label;
            if (signedRelease) {
                EXPECT_TRUE(SignatureMatchesManifest(f, keys)) << label;
            }
            EXPECT_EQ(LeftoversIn(f.Server()), std::vector<std::string>{}) << label;
            // The later passes would most likely fail in the same way, at the cost of two
            // publishes each.
            if (HasFailure()) return;
        }
        // Links, the journal, four renames, the manifest and the record at least.
        EXPECT_GT(change, 8) << (signedRelease ? "signed" : "unsigned");
        // False here means that the loop stopped at its bound, after 99 killed runs.
        EXPECT_TRUE(ranToItsEnd) << "the publish never ran to its end";
    }
}

// A journal is read back as a list of renames to make, so one with a bad entry must be refused as
// a whole, before its first rename.
TEST(InterruptedPublish, ADamagedJournalStopsThePublishBeforeItChangesAnything) {
    PublisherFixture f;
    f.Put(kLobby, "#!/bin/sh\n");
    f.Put("readme.txt", "first\n");
    ASSERT_EQ(f.Publish().status, kPublished);
    // The target climbs out of the server folder. The lines around it look regular, so it is the
    // path that has to be noticed.
    WriteFileBytes(f.ServerFile(".veltrin-publish.journal"),
                   "veltrin-publish journal 1\npayload\t.p\t../../outside\nmanifest\t.m\n");
    f.Put("readme.txt", "second\n");
    // Taken after the journal was planted, so the comparison at the end also demands that the
    // damaged journal stays in place.
    const auto before = f.ServerFiles();

    const PublisherRun run = f.Publish();

    EXPECT_EQ(run.status, kFailedWhileWriting);
    EXPECT_NE(run.err.find(".veltrin-publish.journal is damaged"), std::string::npos) << run.err;
    EXPECT_EQ(f.ServerFiles(), before);
}

}  // namespace
