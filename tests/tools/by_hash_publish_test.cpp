// Every payload and chunk index a release lists, served at by-hash/<sha256> as
// well: the same bytes, put in place before the release switches, kept for the
// last few releases and deleted after them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>

#include "signing/sha256_digest.h"
#include "tests/tools/preloaded_publish.h"
#include "tests/tools/publisher_fixture.h"
#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";

std::string HashOf(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The hashes the served manifest names: of every payload and chunk index.
std::set<std::string> ServedHashes(const PublisherFixture& f) {
    std::set<std::string> hashes;
    const auto manifest = ReadPublishedManifest(f.Server());
    EXPECT_TRUE(manifest);
    if (!manifest) return hashes;
    for (const PublishedItem& item : manifest->items) {
        hashes.insert(item.sha256);
        if (!item.chunkIndexSha256.empty()) hashes.insert(item.chunkIndexSha256);
    }
    return hashes;
}

// The hashes under by-hash/.
std::set<std::string> ByHashFiles(const PublisherFixture& f) {
    std::set<std::string> hashes;
    if (!fs::exists(f.ServerFile("by-hash"))) return hashes;
    for (const auto& entry : fs::directory_iterator(f.ServerFile("by-hash")))
        hashes.insert(entry.path().filename().string());
    return hashes;
}

class ByHashPublish : public PublisherFixture, public testing::Test {
protected:
    void PutRelease(const std::string& readme) {
        Put(kLobby, "#!/bin/sh\n");
        Put("readme.txt", readme);
        Put("data/world.pak", CompressibleText(200000));
        Put("data/castle.dat", RandomBytes(300000));
    }
    // Chunked from 64 KiB on: world.pak and castle.dat come with chunk indexes.
    PublisherRun PublishChunked(std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--delta-above", "64K"});
        return Publish(options);
    }
};

TEST_F(ByHashPublish, EveryPayloadAndChunkIndexIsServedByItsHashAsTheSameFile) {
    PutRelease("Welcome\n");
    const PublisherRun run = PublishChunked();
    ASSERT_EQ(run.status, kPublished) << run.err;

    const auto manifest = ReadPublishedManifest(Server());
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->byHash);
    size_t indexes = 0;
    for (const PublishedItem& item : manifest->items) {
        const std::string byHash = ServerFile("by-hash/" + item.sha256);
        EXPECT_EQ(HashOf(ReadFileBytes(byHash)), item.sha256) << item.name;
        EXPECT_EQ(InodeOf(byHash), InodeOf(ServerFile(item.name))) << item.name << " is linked";
        if (item.chunkIndex.empty()) continue;
        ++indexes;
        EXPECT_EQ(ReadFileBytes(ServerFile("by-hash/" + item.chunkIndexSha256)),
                  ReadFileBytes(ServerFile(item.chunkIndex)))
            << item.chunkIndex;
    }
    EXPECT_EQ(indexes, 2u);
    EXPECT_EQ(ByHashFiles(*this), ServedHashes(*this)) << "nothing else is served by hash";
    EXPECT_NE(run.out.find("Served by hash too (by-hash/): the payloads of the last 1 release; "
                           "deleted 0 by-hash payloads of older ones."),
              std::string::npos)
        << run.out;
}

struct KeptCase {
    const char* label;
    std::vector<std::string> options;
    size_t keptReleases;  // SIZE_MAX: every release's
};

// Five releases, each with a new readme and world.pak: the by-hash folder holds
// the payloads of the last releases kept, exactly.
TEST_F(ByHashPublish, ThePayloadsOfTheLastReleasesStayByHashAndOlderOnesGo) {
    const KeptCase cases[] = {
        {"by default", {}, 3},
        {"the new release's only", {"--keep-releases", "1"}, 1},
        {"five", {"--keep-releases", "5"}, 5},
        {"with --keep-old", {"--keep-old"}, SIZE_MAX},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.label);
        PublisherFixture f;
        std::vector<std::set<std::string>> releases;  // newest last
        for (int release = 1; release <= 5; ++release) {
            f.Put(kLobby, "#!/bin/sh\n");
            f.Put("readme.txt", "release " + std::to_string(release) + "\n");
            f.Put("data/world.pak", CompressibleText(20000 + release));
            const PublisherRun run = f.Publish(c.options);
            ASSERT_EQ(run.status, kPublished) << run.err;
            releases.push_back(ServedHashes(f));

            std::set<std::string> kept;
            for (size_t back = 0; back < std::min(c.keptReleases, releases.size()); ++back)
                kept.insert(releases[releases.size() - 1 - back].begin(),
                            releases[releases.size() - 1 - back].end());
            EXPECT_EQ(ByHashFiles(f), kept) << "after release " << release;
            for (const std::string& hash : kept)
                EXPECT_EQ(HashOf(ReadFileBytes(f.ServerFile("by-hash/" + hash))), hash);
        }
    }
}

TEST_F(ByHashPublish, WhereTheFileSystemCannotLinkTheByHashFilesAreCopies) {
    PutRelease("Welcome\n");
    ASSERT_EQ(PublishChunked().status, kPublished);
    PutRelease("Welcome back\n");

    const int status = RunPreloadedPublish({"VELTRIN_TEST_REFUSE_LINKS=1"},
                                           {"--delta-above", "64K", Release(), Server()});

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kPublished) << status;
    const auto manifest = ReadPublishedManifest(Server());
    ASSERT_TRUE(manifest);
    for (const PublishedItem& item : manifest->items) {
        const std::string byHash = ServerFile("by-hash/" + item.sha256);
        EXPECT_EQ(ReadFileBytes(byHash), ReadFileBytes(ServerFile(item.name))) << item.name;
        if (item.name == "readme.txt") {
            EXPECT_NE(InodeOf(byHash), InodeOf(ServerFile(item.name))) << "a copy, not a link";
        }
    }
    EXPECT_EQ(ReadFileBytes(ServerFile("readme.txt")), "Welcome back\n");
}

// A folder an older publisher wrote has no by-hash files: the first publish
// with them serves every payload by hash, the ones it keeps included.
TEST_F(ByHashPublish, AFolderPublishedWithoutHashesGetsThemForThePayloadsItKeeps) {
    PutRelease("Welcome\n");
    ASSERT_EQ(PublishChunked().status, kPublished);
    fs::remove_all(ServerFile("by-hash"));
    fs::remove(ServerFile(".veltrin-publish.releases"));
    WriteFileBytes(ServerFile("update.xml"),
                   WithoutAttribute(ReadFileBytes(ServerFile("update.xml")), "byhash"));
    PutRelease("Welcome back\n");

    const PublisherRun run = PublishChunked();

    ASSERT_EQ(run.status, kPublished) << run.err;
    EXPECT_EQ(ByHashFiles(*this), ServedHashes(*this));
    for (const std::string& hash : ServedHashes(*this))
        EXPECT_EQ(HashOf(ReadFileBytes(ServerFile("by-hash/" + hash))), hash);
}

// Bytes under a hash they do not have, a copy gone bad or a payload changed in
// place through its link, are put right by the next publish.
TEST_F(ByHashPublish, AByHashFileWithOtherBytesIsReplaced) {
    PutRelease("Welcome\n");
    ASSERT_EQ(PublishChunked().status, kPublished);
    const std::string readme = ServerFile("by-hash/" + HashOf("Welcome\n"));
    fs::remove(readme);
    WriteFileBytes(readme, "Welcome to another game\n");
    const std::string castleHash = HashOf(ReadFileBytes(ServerFile("data/castle.dat")));
    WriteFileBytes(ServerFile("data/castle.dat"), RandomBytes(300000, 9));

    const PublisherRun run = PublishChunked();

    ASSERT_EQ(run.status, kPublished) << run.err;
    EXPECT_EQ(ReadFileBytes(readme), "Welcome\n");
    EXPECT_EQ(HashOf(ReadFileBytes(ServerFile("by-hash/" + castleHash))), castleHash);
    EXPECT_EQ(ByHashFiles(*this), ServedHashes(*this));
}

// Without the record of which release names what, no by-hash file can be told
// unneeded: none goes, and the record is written afresh.
TEST_F(ByHashPublish, AnUnreadableRecordOfReleasesKeepsEveryByHashFileThatTime) {
    PutRelease("Welcome\n");
    ASSERT_EQ(Publish({"--keep-releases", "1"}).status, kPublished);
    const std::set<std::string> first = ByHashFiles(*this);
    WriteFileBytes(ServerFile(".veltrin-publish.releases"), "not a record");
    PutRelease("Welcome back\n");

    const PublisherRun kept = Publish({"--keep-releases", "1"});

    ASSERT_EQ(kept.status, kPublished) << kept.err;
    EXPECT_NE(kept.err.find(".veltrin-publish.releases cannot be read; no by-hash payload is "
                            "deleted this time"),
              std::string::npos)
        << kept.err;
    std::set<std::string> both = ServedHashes(*this);
    both.insert(first.begin(), first.end());
    EXPECT_EQ(ByHashFiles(*this), both);

    PutRelease("Welcome once more\n");
    const PublisherRun next = Publish({"--keep-releases", "1"});
    ASSERT_EQ(next.status, kPublished) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(ByHashFiles(*this), ServedHashes(*this));
}

}  // namespace
