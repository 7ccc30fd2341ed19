// Releases served through a CDN edge: the real publisher's server folder behind
// an nginx origin, and an nginx caching edge in front of it configured as the
// README tells operators (docs/nginx-edge.conf), with the real updater fetching
// through the edge. An edge keeps payloads under their names after a publish
// replaced them, and may serve the previous manifest for a while: a player
// still ends with one release exactly, never a mix and never stale bytes under
// new versions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "http/internet_request.h"
#include "tests/support/nginx_server.h"
#include "tests/support/read_body.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/publisher_fixture.h"
#include "tests/tools/updater_run.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kRunBound = std::chrono::seconds(120);
constexpr auto kLobbyBound = std::chrono::seconds(10);

using Files = std::map<std::string, std::string>;

// name to content, for every file under folder except those in skip.
Files FilesIn(const std::string& folder, const std::set<std::string>& skip = {}) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (!entry.is_directory() && !skip.contains(name))
            files[name] = ReadFileBytes(entry.path());
    }
    return files;
}

// The body at url, or a description of the failure.
std::string Fetch(const std::string& url) {
    http::InternetSession session;
    session.agent = "cdn-edge-test";
    auto request = http::InternetRequest::Open(session, url);
    if (!request) return "<" + request.error().message() + ">";
    const std::string status = request->QueryInfo(http::HttpQuery::StatusCode);
    if (status != "200") return "<status " + status + ">";
    const platform::ErrorOr<std::string> body = testsupport::ReadWholeBody(*request);
    return body ? *body : "<" + body.error().message() + ">";
}

std::string Replaced(std::string text, const std::string& word, const std::string& by) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
    return text;
}

// The README's edge in front of origin, on free ports of 127.0.0.1.
class Edge {
public:
    explicit Edge(const std::string& origin)
        : m_port(NginxServer::FreePort()),
          m_refreshPort(NginxServer::FreePort()),
          m_nginx(m_port, Config(origin)) {}

    std::string Origin() const { return m_nginx.Origin(); }

    // What an operator does after a publish: the edge takes the file afresh
    // from the origin.
    void Refresh(const std::string& name) const {
        Fetch("http://127.0.0.1:" + std::to_string(m_refreshPort) + kServedPath + name);
    }

private:
    std::string Config(const std::string& origin) {
        // nginx's workers run as an unprivileged user when the tests run as root.
        ::chmod(m_cache.Path().c_str(), 0777);
        std::string config = ReadFileBytes(VELTRIN_EDGE_CONFIG);
        config = Replaced(config, "EDGE_LISTEN", "127.0.0.1:" + std::to_string(m_port));
        config = Replaced(config, "REFRESH_PORT", std::to_string(m_refreshPort));
        config = Replaced(config, "CACHE_FOLDER", m_cache.Path());
        return Replaced(config, "ORIGIN", origin);
    }

    TempFolder m_cache;
    int m_port;
    int m_refreshPort;
    NginxServer m_nginx;
};

class CdnEdge : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "the updater needs an X display";
        ::chmod(m_root.Path().c_str(), 0755);
    }

    std::string Release() const { return m_root / "release"; }
    std::string Server() const { return m_root / "www/download/Quilloupdate"; }
    std::string Program(const std::string& player) const { return m_root / ("players/" + player); }

    void Put(const std::string& name, const std::string& content) {
        fs::create_directories(fs::path(Release() + "/" + name).parent_path());
        WriteFileBytes(Release() + "/" + name, content);
    }

    void Publish() {
        const std::string command = std::string(VELTRIN_PUBLISH_BINARY) + m_publishOptions +
                                    " --delta-above 1M '" + Release() + "' '" + Server() +
                                    "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void AddPlayer(const std::string& player) {
        fs::create_directories(Program(player));
        InstallUpdater(Program(player), m_updater);
    }

    // Runs the player's updater to its end against origins; what its lobby was
    // told, or why it did not start.
    std::string Update(const std::string& player, const std::string& origins) {
        const std::string record = Program(player) + "/" + kLobbyRecord;
        fs::remove(record);
        const auto status = RunUpdater(Program(player), origins, kRunBound);
        if (!status) return "<the updater did not end>";
        const auto deadline = std::chrono::steady_clock::now() + kLobbyBound;
        while (!PathExists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return PathExists(record) ? ReadFileBytes(record) : "<the lobby did not start>";
    }

    // The player's folder holds exactly the release, and its ledger is the
    // release's manifest.
    bool HasRelease(const std::string& player, const Files& release, const std::string& manifest) {
        return FilesIn(Program(player), kUpdaterOwnFiles) == release &&
               ReadFileBytes(Program(player) + "/update.xml") == manifest;
    }

    void PutFirstRelease() {
        Put(kLobby,
            "#!/bin/sh\n"
            "out=\"$0.args\"\n"
            "printf '[%s]\\n' \"$@\" > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out\"\n");
        Put("readme.txt", "Welcome to Quillo\n");
        Put("data/world.pak", RandomBytes(1 << 20, 1) + CompressibleText(1 << 20));
        Put("data/maps/castle.dat", RandomBytes(300000, 2));
        Put("data/maps/forest.dat", RandomBytes(200000, 3));
        Put("lang/zh-CN/确定.ini", "[strings]\nok=确定\n");
    }

    void PutSecondRelease() {
        Put("readme.txt", "Welcome to Quillo 2\n");
        std::string world = ReadFileBytes(Release() + "/data/world.pak");
        Put("data/world.pak", world.replace(1500000, 20, "a new level appears!"));
        Put("data/maps/castle.dat", RandomBytes(300000, 4));
        Put("data/maps/desert.dat", RandomBytes(100000, 5));
        fs::remove(Release() + "/data/maps/forest.dat");
    }

    void ServeTwoReleasesThroughAnEdge();

    TempFolder m_root;
    std::string m_updater = std::getenv("VELTRIN_BINARY") ? std::getenv("VELTRIN_BINARY") : "";
    std::string m_publishOptions;
};

// Operators copy the configuration from the README: it must be the one tested.
TEST(CdnEdgeGuide, TheReadmeShowsTheEdgeConfigurationTheTestsRun) {
    const std::string config = ReadFileBytes(VELTRIN_EDGE_CONFIG);
    EXPECT_NE(ReadFileBytes(VELTRIN_README).find("```nginx\n" + config + "```\n"),
              std::string::npos);
}

TEST_F(CdnEdge, EveryPlayerEndsWithOneWholeReleaseWhateverTheEdgeKeeps) {
    for (const bool sign : {false, true}) {
        SCOPED_TRACE(sign ? "signed releases" : "unsigned releases");
        if (sign) {
            fs::remove_all(m_root / "www");
            fs::remove_all(m_root / "players");
            fs::remove_all(Release());
            m_updater = VELTRIN_SIGNED_BINARY;
            m_publishOptions = std::string(" --sign-key ") + VELTRIN_TEST_RELEASE_KEY;
        }
        ServeTwoReleasesThroughAnEdge();
        if (HasFailure()) return;
    }
}

void CdnEdge::ServeTwoReleasesThroughAnEdge() {
    PutFirstRelease();
    Publish();
    const Files first = FilesIn(Release());
    const std::string firstManifest = ReadFileBytes(Server() + "/update.xml");
    NginxServer origin(m_root / "www");
    const Edge edge(origin.Origin());

    AddPlayer("veteran");
    const std::string lobby = Update("veteran", edge.Origin());
    EXPECT_EQ(lobby.rfind("[ zelgame", 0), 0u) << lobby;
    EXPECT_TRUE(HasRelease("veteran", first, firstManifest));

    // Older updaters ask for payloads by name: the edge keeps those too.
    const std::vector<std::string> names = {"readme.txt", "data/maps/castle.dat"};
    for (const std::string& name : names)
        ASSERT_EQ(Fetch(edge.Origin() + kServedPath + name), ReadFileBytes(Server() + "/" + name));

    PutSecondRelease();
    Publish();
    const Files second = FilesIn(Release());
    const std::string secondManifest = ReadFileBytes(Server() + "/update.xml");
    for (const std::string& name : names)
        ASSERT_EQ(Fetch(edge.Origin() + kServedPath + name), first.at(name))
            << name << ": the edge no longer keeps the first release's payload";

    // Until the edge's manifest is refreshed, it may serve either release's.
    const bool edgeStale = Fetch(edge.Origin() + kServedPath + "update.xml") == firstManifest;
    AddPlayer("newcomer behind a stale edge");
    EXPECT_EQ(Update("newcomer behind a stale edge", edge.Origin()), lobby);
    const bool endedFirst = HasRelease("newcomer behind a stale edge", first, firstManifest);
    const bool endedSecond = HasRelease("newcomer behind a stale edge", second, secondManifest);
    EXPECT_TRUE(endedFirst || endedSecond) << "a mix of the two releases";
    EXPECT_TRUE(endedFirst || !edgeStale) << "the edge served the first release's manifest";

    edge.Refresh("update.xml");
    if (!m_publishOptions.empty()) edge.Refresh("update.xml.minisig");
    EXPECT_EQ(Update("veteran", edge.Origin()), lobby);
    EXPECT_TRUE(HasRelease("veteran", second, secondManifest));
    AddPlayer("newcomer");
    EXPECT_EQ(Update("newcomer", edge.Origin()), lobby);
    EXPECT_TRUE(HasRelease("newcomer", second, secondManifest));
}

}  // namespace
