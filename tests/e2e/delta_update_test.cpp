// The real updater taking a changed large file as ranges of its payload, from a
// server folder the real publisher wrote: a kill at any moment of it leaves the
// old file whole and no new version in the ledger, and the next run converges,
// again through ranges. The publisher serves payloads by hash, so the index and
// the ranges are asked of their by-hash addresses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "release/chunk_hash.h"
#include "release/chunk_index.h"
#include "session/xml_document.h"
#include "signing/sha256_digest.h"
#include "tests/e2e/installation.h"
#include "tools/publish/publisher.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CannedReply;
using testsupport::RecordedRequest;

constexpr char kFilePath[] = "/download/Quilloupdate/";
constexpr char kPayload[] = "data/world.pak.zlib";

// Half bytes that do not compress, half words drawn at random.
std::string Archive(unsigned seed) {
    static const char* const kWords[] = {"castle ", "dragon ", "level ", "quest ", "gold ", "\n"};
    std::mt19937 generator(seed);
    std::string content(3 << 20, '\0');
    for (char& byte : content) byte = static_cast<char>(generator());
    while (content.size() < (6 << 20)) content += kWords[generator() % std::size(kWords)];
    return content;
}

// The version a manifest or ledger names for the payload, if any.
std::optional<std::string> VersionIn(const std::string& path) {
    XmlDocument document(path);
    if (!document.Load()) return std::nullopt;
    const TiXmlElement* root = document.FirstChildElement();
    for (const TiXmlElement* item = root ? root->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        const char* name = item->Attribute("name");
        const char* version = item->Attribute("version");
        if (name && version && std::string(name) == kPayload) return std::string(version);
    }
    return std::nullopt;
}

std::string Sha256Of(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Where the updater asks for these bytes: at the address their hash names.
std::string ByHashPath(const std::string& bytes) {
    return std::string(kFilePath) + "by-hash/" + Sha256Of(bytes);
}

class DeltaUpdate : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
        installation.AddLobby();
        Put("QuilloGameCenter.exe",
            ReadFileBytes(installation.ProgramFile("QuilloGameCenter.exe")));
        std::filesystem::create_directories(installation.ProgramFile("data"));
        WriteFileBytes(installation.ProgramFile("data/world.pak"), oldContent);
        Put("data/world.pak", newContent);
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunPublisher({"--delta-above", "1M", "--compress", "always", m_release / "",
                                installation.ServerFile("")},
                               {out, err, false}),
                  kPublished)
            << err.str();
        payload = ReadFileBytes(installation.ServerFile(kPayload));
        payloadPath = ByHashPath(payload);
        indexPath =
            ByHashPath(ReadFileBytes(installation.ServerFile("data/world.pak.zlib.chunks")));
    }

    bool IsPayloadRange(const RecordedRequest& request) const {
        return request.path == payloadPath && request.Header("Range");
    }

    void Put(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(m_release / name).parent_path());
        WriteFileBytes(m_release / name, content);
    }

    // Waits for a request that meets condition; false after bound.
    bool WaitForRequest(const std::function<bool(const RecordedRequest&)>& condition,
                        std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const RecordedRequest& request : installation.server.Requests())
                if (condition(request)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::vector<std::string> DataFolder() const {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(installation.ProgramFile("data")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    Installation installation;
    const std::string oldContent = Archive(1);
    const std::string newContent = [this] {
        std::string content = oldContent;
        content.insert(1'000'000, "inserted");
        content.erase(4'000'000, 30000);
        return content.replace(5'500'000, 500, std::string(500, '#'));
    }();
    std::string payload;
    std::string payloadPath;
    std::string indexPath;

private:
    TempFolder m_release;
};

TEST_F(DeltaUpdate, AKillDuringTheRangesLeavesTheOldFileAndTheNextRunConverges) {
    struct Moment {
        const char* name;
        std::function<bool(const RecordedRequest&)> reached;
        std::chrono::milliseconds after;
    };
    const Moment moments[] = {
        {"once the index is asked for",
         [this](const RecordedRequest& r) { return r.path == indexPath; }, 0ms},
        {"once the first range is asked for",
         [this](const RecordedRequest& r) { return IsPayloadRange(r); }, 0ms},
        {"while a range arrives", [this](const RecordedRequest& r) { return IsPayloadRange(r); },
         300ms},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        // Ranges that take seconds, so that the kill meets them under way.
        installation.server.Route(payloadPath, {CannedReply{.body = payload,
                                                            .chunkSize = 4096,
                                                            .delayBetweenChunks = 20ms,
                                                            .acceptsRanges = true}});
        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(WaitForRequest(moment.reached, 30s));
            std::this_thread::sleep_for(moment.after);
            updater.Kill();
            ASSERT_TRUE(updater.WaitForExit(10s));
        }
        EXPECT_TRUE(ReadFileBytes(installation.ProgramFile("data/world.pak")) == oldContent);
        EXPECT_NE(VersionIn(installation.ProgramFile("update.xml")),
                  VersionIn(installation.ServerFile("update.xml")));
    }

    installation.server.Route(payloadPath, {CannedReply{.body = payload, .acceptsRanges = true}});
    const size_t requestsBefore = installation.server.Requests().size();
    UpdaterProcess updater(installation);
    ASSERT_TRUE(updater.WaitForExit(60s));
    EXPECT_TRUE(installation.WaitForLobbyArguments(10s));
    EXPECT_TRUE(ReadFileBytes(installation.ProgramFile("data/world.pak")) == newContent);
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")),
              ReadFileBytes(installation.ServerFile("update.xml")));
    EXPECT_EQ(DataFolder(), std::vector<std::string>{"world.pak"});
    size_t ranges = 0;
    const auto requests = installation.server.Requests();
    for (size_t i = requestsBefore; i < requests.size(); ++i) {
        const bool payloadAsked = requests[i].path == payloadPath ||
                                  requests[i].path == std::string(kFilePath) + kPayload;
        EXPECT_FALSE(payloadAsked && !requests[i].Header("Range"))
            << "the whole payload was fetched";
        if (IsPayloadRange(requests[i])) ++ranges;
    }
    EXPECT_GE(ranges, 1u);
    EXPECT_LE(ranges, 3u);
}

// A small file's payload whose index, its own numbers adding up, names the one
// chunk of the installed file thousands of times over: made whole, its content
// would be a hundred megabytes where the payload makes twenty kilobytes. The
// real updater runs with its files limited to a few megabytes, a file that grows
// past that ending the process: it must refuse the index before writing any of
// its content and install the whole payload.
TEST(DeltaUpdateBounds, AnIndexThatWouldMakeFarMoreThanItsPayloadIsRefusedBeforeWriting) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    const std::vector<std::string> smallFilesOnly = {"prlimit", "--fsize=4194304", "--core=0"};
    std::mt19937 generator(3);
    const auto random = [&](size_t size) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) byte = static_cast<char>(generator());
        return bytes;
    };
    const std::string installed = random(16 << 10);
    const std::string content = random(20 << 10);
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        Installation installation;
        installation.AddLobby();
        TempFolder release;
        WriteFileBytes(release / "QuilloGameCenter.exe",
                       ReadFileBytes(installation.ProgramFile("QuilloGameCenter.exe")));
        std::filesystem::create_directories(release / "data");
        WriteFileBytes(release / "data/world.pak", content);
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(
            RunPublisher({"--delta-above", "1K", "--compress", compressed ? "always" : "never",
                          release.Path(), installation.ServerFile("")},
                         {out, err, false}),
            kPublished)
            << err.str();
        std::filesystem::create_directories(installation.ProgramFile("data"));
        WriteFileBytes(installation.ProgramFile("data/world.pak"), installed);

        const std::string indexFile = installation.ServerFile("data/world.pak.zlib.chunks");
        const std::string honestBytes = ReadFileBytes(indexFile);
        const std::optional<ChunkIndex> honest = DecodeChunkIndex(
            reinterpret_cast<const uint8_t*>(honestBytes.data()), honestBytes.size());
        ASSERT_TRUE(honest);
        ChunkIndex crafted = *honest;
        const ChunkHash held =
            ChunkHashOf(reinterpret_cast<const uint8_t*>(installed.data()), installed.size());
        const ChunkEntry heldChunk{static_cast<uint32_t>(installed.size()),
                                   static_cast<uint32_t>(installed.size()), held};
        crafted.chunks.assign(6500, heldChunk);
        crafted.contentLength = crafted.chunks.size() * installed.size();
        const std::string craftedBytes = EncodeChunkIndex(crafted);
        WriteFileBytes(indexFile, craftedBytes);
        // The manifest vouches for the crafted index, as a publisher's mistake would.
        const std::string manifestFile = installation.ServerFile("update.xml");
        std::string manifest = ReadFileBytes(manifestFile);
        const std::string honestHash =
            Sha256Hex(reinterpret_cast<const uint8_t*>(honestBytes.data()), honestBytes.size());
        const size_t at = manifest.find(honestHash);
        ASSERT_NE(at, std::string::npos);
        manifest.replace(
            at, honestHash.size(),
            Sha256Hex(reinterpret_cast<const uint8_t*>(craftedBytes.data()), craftedBytes.size()));
        WriteFileBytes(manifestFile, manifest);

        UpdaterProcess updater(installation, smallFilesOnly);
        ASSERT_TRUE(updater.WaitForExit(60s));
        EXPECT_TRUE(WIFEXITED(updater.ExitStatus()))
            << "ended by signal " << WTERMSIG(updater.ExitStatus());
        EXPECT_TRUE(installation.WaitForLobbyArguments(10s));
        EXPECT_TRUE(ReadFileBytes(installation.ProgramFile("data/world.pak")) == content);
        // The crafted index is not at the address its hash names: it is taken
        // by its name, then refused.
        const std::string payloadPath = ByHashPath(ReadFileBytes(
            installation.ServerFile(compressed ? "data/world.pak.zlib" : "data/world.pak")));
        size_t whole = 0;
        for (const RecordedRequest& request : installation.server.Requests()) {
            if (request.path != payloadPath) continue;
            EXPECT_FALSE(request.Header("Range")) << "a range of the payload was asked for";
            ++whole;
        }
        EXPECT_EQ(whole, 1u);
    }
}

}  // namespace
