// Every item of a published manifest carries the SHA-256 of its payload as a
// player fetches it, whether the payload was written this time or kept from an
// earlier release.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <filesystem>
#include <functional>
#include <map>

#include "signing/sha256_digest.h"
#include "tests/tools/publisher_fixture.h"
#include "tools/publish/publisher.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";

// Item name to its "sha256" attribute, read from the served manifest as the
// updater reads it.
std::map<std::string, std::string> ListedHashes(const PublisherFixture& fixture) {
    // Keyed by name, so the items come out sorted whatever their order in the manifest. A manifest
    // that cannot be loaded gives an empty map, which the comparison of listed names in the first
    // test turns into a failure.
    std::map<std::string, std::string> hashes;
    TiXmlDocument document;
    if (!document.LoadFile(fixture.ServerFile("update.xml").c_str(), TIXML_ENCODING_UTF8))
        return hashes;
    for (const TiXmlElement* item = document.RootElement()->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        const char* sha256 = item->Attribute("sha256");
        // An item without the attribute is kept with a marker that is not valid hex, so the check
        // of the hash's form fails on it instead of the item going unnoticed.
        hashes[item->Attribute("name")] = sha256 ? sha256 : "<none>";
    }
    return hashes;
}

std::string HashOfFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Each listed hash is well-formed and is the hash of the served payload.
void ExpectHashesOfServedPayloads(const PublisherFixture& fixture, const std::string& step) {
    // The item name is also the payload's path under the server folder. For a name ending in .zlib
    // the hash is therefore taken over the compressed bytes, not over the content they inflate to.
    for (const auto& [name, sha256] : ListedHashes(fixture)) {
        EXPECT_TRUE(IsSha256Hex(sha256)) << step << ": " << name << " lists " << sha256;
        EXPECT_EQ(sha256, HashOfFile(fixture.ServerFile(name))) << step << ": " << name;
    }
}

class PublishedHash : public PublisherFixture, public testing::Test {
protected:
    // One file for each way of serving: text that shrinks, random bytes that do not, a tiny script
    // and an empty file. By default world.pak and empty.wav are served as .zlib and the other two
    // plain.
    void PutRelease() {
        Put(kLobby, "#!/bin/sh\n");
        Put("data/world.pak", CompressibleText(200000));
        Put("data/castle.dat", RandomBytes(50000));
        Put("sounds/empty.wav", "");
    }
};

// One publish in a row of them: change edits the release folder first, then the publisher runs
// with options.
struct ReleaseStep {
    const char* label;
    std::function<void(PublisherFixture&)> change;
    std::vector<std::string> options;
    // Compared with the keys of a map, so the names must be listed in sorted order.
    std::vector<std::string> served;  // the payloads the manifest lists
};

TEST_F(PublishedHash, IsThatOfEachPayloadAsServedAcrossReleasesInARow) {
    const std::vector<std::string> firstForms = {"QuilloGameCenter.exe", "data/castle.dat",
                                                 "data/world.pak.zlib", "sounds/empty.wav.zlib"};
    // The steps share one fixture and build on each other, so their order matters: each publishes
    // over what the step before left on the server. The last two switch the form of files already
    // served, and empty.wav stays .zlib even with compression set to never.
    const ReleaseStep steps[] = {
        {"the first release", [](PublisherFixture&) {}, {}, firstForms},
        {"one file changed, the others kept",
         [](PublisherFixture& f) { f.Put("data/castle.dat", RandomBytes(50000, 2)); },
         {},
         firstForms},
        {"nothing changed", [](PublisherFixture&) {}, {}, firstForms},
        {"every file served plain",
         [](PublisherFixture&) {},
         {"--compress", "never"},
         {"QuilloGameCenter.exe", "data/castle.dat", "data/world.pak", "sounds/empty.wav.zlib"}},
        {"every file compressed",
         [](PublisherFixture&) {},
         {"--compress", "always"},
         {"QuilloGameCenter.exe.zlib", "data/castle.dat.zlib", "data/world.pak.zlib",
          "sounds/empty.wav.zlib"}},
    };
    PutRelease();
    for (const ReleaseStep& step : steps) {
        step.change(*this);
        const PublisherRun run = Publish(step.options);
        ASSERT_EQ(run.status, kPublished) << step.label << ": " << run.err;
        std::vector<std::string> listed;
        for (const auto& [name, sha256] : ListedHashes(*this)) listed.push_back(name);
        EXPECT_EQ(listed, step.served) << step.label;
        ExpectHashesOfServedPayloads(*this, step.label);
    }
}

// spoil alters the server folder between two publishes of the same release; rewritten tells
// whether the second must replace the payload or keep the file in place.
struct KeptPayloadCase {
    const char* label;
    std::function<void(PublisherFixture&)> spoil;
    bool rewritten;
};

TEST_F(PublishedHash, OfAKeptPayloadComesFromTheFileNotFromTheOldManifest) {
    const KeptPayloadCase cases[] = {
        {"altered after it was written, at the same size",
         [](PublisherFixture& f) {
             // Another seed at the same length gives different bytes that a comparison of sizes
             // alone would not notice.
             WriteFileBytes(f.ServerFile("data/castle.dat"), RandomBytes(50000, 9));
         },
         true},
        {"listed by a manifest written before hashes were",
         [](PublisherFixture& f) {
             const std::string manifest = ReadFileBytes(f.ServerFile("update.xml"));
             // Only the manifest is touched. The payload is still good, so it must be kept and its
             // hash worked out from the file.
             WriteFileBytes(f.ServerFile("update.xml"), WithoutAttribute(manifest, "sha256"));
         },
         false},
    };
    for (const KeptPayloadCase& c : cases) {
        // A fresh fixture for each case, so that one case's damage cannot reach the next.
        PublisherFixture fixture;
        fixture.Put(kLobby, "#!/bin/sh\n");
        fixture.Put("data/castle.dat", RandomBytes(50000));
        ASSERT_EQ(fixture.Publish().status, kPublished) << c.label;
        c.spoil(fixture);
        // Taken after the spoiling, so a different inode can only come from the second publish. An
        // unchanged inode shows that the file was kept rather than written again with equal bytes.
        const ino_t before = InodeOf(fixture.ServerFile("data/castle.dat"));

        const PublisherRun run = fixture.Publish();

        ASSERT_EQ(run.status, kPublished) << c.label << ": " << run.err;
        EXPECT_EQ(InodeOf(fixture.ServerFile("data/castle.dat")) != before, c.rewritten) << c.label;
        // The same arguments must give the same bytes as when the file was put, so this shows that
        // the altered payload was repaired.
        EXPECT_EQ(ReadFileBytes(fixture.ServerFile("data/castle.dat")), RandomBytes(50000))
            << c.label;
        ExpectHashesOfServedPayloads(fixture, c.label);
    }
}

}  // namespace
