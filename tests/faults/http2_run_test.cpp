// Whole runs against an update server that offers HTTP/2 over TLS: the
// manifest's answer tells the run that the server carries many downloads at
// once, and the release's files then come together as streams of the
// manifest's connection. The faults only HTTP/2 has come from nginx itself: a
// stream reset (nginx resets a stream whose upstream broke off mid-body), a
// connection cut with many streams open (nginx killed), and a GOAWAY (nginx
// reloaded, ending its connections gracefully); a server that allows fewer
// streams than asked is the engine's own test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "download/downloads_in_flight.h"
#include "platform/message_box.h"
#include "tests/support/fault_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "ui/veltrin_dlg.h"

namespace {

using namespace std::chrono_literals;

constexpr char kUpdatePath[] = "/download/Quilloupdate/";
constexpr char kLobbyScript[] = "#!/bin/sh\ntouch \"$0.started\"\n";
constexpr size_t kFiles = 40;
// nginx sends a second's worth at once, then the rest at the rate: each file
// takes about a second, so that files asked for together are served together.
constexpr size_t kFileSize = 32 * 1024;
constexpr char kServedRate[] = "16k";

std::string Content(size_t file) {
    std::string content(kFileSize, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + (i * 31 + file * 7) % 26);
    return content;
}

class Http2Run : public testing::Test {
protected:
    Http2Run() {
        std::string manifest =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\">\n";
        for (const auto& [name, content] : Release()) {
            WriteFileBytes(ServerFile(name), content);
            manifest += "    <item name=\"" + name + "\" size=\"" + std::to_string(content.size()) +
                        "\" version=\"1\" />\n";
        }
        WriteFileBytes(ServerFile("update.xml"), manifest + "</root>\n");
        const std::string lobby = program / "QuilloGameCenter.exe";
        WriteFileBytes(lobby, kLobbyScript);
        chmod(lobby.c_str(), 0755);
        platform::SetMessageBoxPresenter(
            [this](const std::string&, const std::string& text) { messages.push_back(text); });
    }
    ~Http2Run() override { platform::SetMessageBoxPresenter({}); }

    static std::vector<std::pair<std::string, std::string>> Release() {
        std::vector<std::pair<std::string, std::string>> release = {
            {"QuilloGameCenter.exe", kLobbyScript}};
        for (size_t i = 0; i < kFiles; ++i)
            release.emplace_back(FileName(i), Content(i));
        return release;
    }

    std::string ServerFile(const std::string& name) const {
        const std::string path = serverRoot / (kUpdatePath + 1) + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }

    // nginx over TLS offering HTTP/2, serving the server folder at the rate above;
    // serverConfig is added to its server block.
    std::unique_ptr<NginxServer> Serve(int port, const std::string& serverConfig = "",
                                       NginxProcesses processes = NginxProcesses::One) {
        std::ostringstream config;
        config << "  server {\n"
               << "    listen 127.0.0.1:" << port << " ssl http2;\n"
               << "    ssl_certificate " << tls.certificate << ";\n"
               << "    ssl_certificate_key " << tls.key << ";\n"
               << "    root " << serverRoot.Path() << ";\n"
               << "    limit_rate " << kServedRate << ";\n"
               << serverConfig << "  }\n";
        return std::make_unique<NginxServer>(port, config.str(), processes);
    }

    // Runs the updater once; true when it ended within bound. meanwhile is called
    // again and again while the run goes on.
    bool Run(std::chrono::milliseconds bound, const std::function<void()>& meanwhile = {}) {
        CVeltrinDlg window(program.Path(), nullptr, std::nullopt);
        window.Create();
        const bool ended = QTest::qWaitFor(
            [&] {
                if (meanwhile) meanwhile();
                return window.HasEnded() || window.Run().State() == RunState::Stopped;
            },
            static_cast<int>(bound.count()));
        window.DestroyWindow();
        return ended;
    }

    // The run brought the whole release and started the lobby, telling the player
    // nothing.
    void ExpectTheReleaseInstalled() {
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return PathExists(program / "QuilloGameCenter.exe.started"); }, 10000))
            << "the lobby was not started";
        for (size_t i = 0; i < kFiles; ++i) {
            const std::string name = FileName(i);
            ASSERT_TRUE(PathExists(program / name)) << name;
            EXPECT_EQ(ReadFileBytes(program / name), Content(i)) << name;
        }
    }

    static std::string FileName(size_t file) { return "data/f" + std::to_string(file) + ".dat"; }

    TempFolder serverRoot;
    TempFolder program;
    TestCertificates certificates;
    const NginxTls tls = certificates.IssuedFor("IP:127.0.0.1");
    ScopedEnvironment trustTheAuthority{"SSL_CERT_FILE", certificates.AuthorityFile()};
    std::vector<std::string> messages;
};

TEST_F(Http2Run, TheFilesOfARunComeTogetherAsStreamsOfTheManifestsConnection) {
    const int port = NginxServer::FreePort();
    const std::string origin = "https://127.0.0.1:" + std::to_string(port);
    ScopedEnvironment updateServer{"VELTRIN_UPDATE_SERVER", origin};
    ScopedEnvironment statsServer{"VELTRIN_STATS_SERVER", origin};
    const auto nginx = Serve(port);

    ASSERT_TRUE(Run(60s)) << "the run did not end";

    ExpectTheReleaseInstalled();
    std::vector<ServedRequest> files;
    std::optional<ServedRequest> manifest;
    for (const ServedRequest& request : nginx->Served()) {
        if (request.path == std::string(kUpdatePath) + "update.xml") manifest = request;
        if (request.path.starts_with(std::string(kUpdatePath) + "data/")) files.push_back(request);
    }
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->protocol, "HTTP/2.0");
    ASSERT_EQ(files.size(), kFiles);
    for (const ServedRequest& file : files) {
        EXPECT_EQ(file.protocol, "HTTP/2.0") << file.path;
        EXPECT_EQ(file.connection, manifest->connection) << file.path;
        EXPECT_EQ(file.status, 200) << file.path;
    }
    // More at once than HTTP/1.1's connections would carry.
    EXPECT_GT(MostServedAtOnce(files, true), kDownloadsInFlight);
}

// The server's files, as served at their update paths.
std::string UpdatePath(const std::string& name) { return kUpdatePath + name; }

// A stream that breaks off mid-body is reset alone: the file is fetched again
// and every other file goes on as a stream of the same connection.
TEST_F(Http2Run, AStreamResetMidBodyIsFetchedAgainAndTheConnectionCarriesOn) {
    const int port = NginxServer::FreePort();
    const std::string origin = "https://127.0.0.1:" + std::to_string(port);
    ScopedEnvironment updateServer{"VELTRIN_UPDATE_SERVER", origin};
    ScopedEnvironment statsServer{"VELTRIN_STATS_SERVER", origin};
    const std::string reset = UpdatePath(FileName(7));
    testsupport::FaultServer upstream;
    // The body comes after its headers have gone on: nginx may reset a stream
    // whose reply and end arrive together before it passes the headers on, and
    // the run would meet a request never answered instead.
    testsupport::CannedReply cut{.body = Content(7), .cutAfter = kFileSize / 2};
    cut.delayBeforeBody = 300ms;
    upstream.Route(reset, {cut, testsupport::CannedReply{.body = Content(7)}});
    const auto nginx = Serve(port, "    location = " + reset + " {\n      proxy_pass " +
                                       upstream.Origin() + ";\n      proxy_buffering off;\n    }\n");

    ASSERT_TRUE(Run(60s)) << "the run did not end";

    ExpectTheReleaseInstalled();
    EXPECT_EQ(upstream.Requests().size(), 2u);
    std::vector<ServedRequest> attempts;
    std::set<std::string> connections;
    for (const ServedRequest& request : nginx->Served()) {
        connections.insert(request.connection);
        if (request.path == reset) attempts.push_back(request);
    }
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_LT(attempts[0].bodyBytes, kFileSize) << "the first answer was not cut";
    EXPECT_EQ(attempts[1].bodyBytes, kFileSize);
    EXPECT_EQ(connections.size(), 1u) << "the reset took the connection with it";
}

// nginx dies with many streams open: every one of them breaks at once. As with
// any answer that never came, the run passes over the files it could not fetch,
// leaving nothing of them in place, and the next run brings them.
TEST_F(Http2Run, AConnectionCutWithManyStreamsOpenLeavesNothingBrokenAndTheNextRunMendsIt) {
    const int port = NginxServer::FreePort();
    const std::string origin = "https://127.0.0.1:" + std::to_string(port);
    ScopedEnvironment updateServer{"VELTRIN_UPDATE_SERVER", origin};
    ScopedEnvironment statsServer{"VELTRIN_STATS_SERVER", origin};
    // The files come slowly from behind nginx, so that many are on their way
    // when it dies; the upstream sees each request as it arrives.
    testsupport::FaultServer upstream;
    for (size_t i = 0; i < kFiles; ++i) {
        testsupport::CannedReply slow{.body = Content(i)};
        slow.chunkSize = 4096;
        slow.delayBetweenChunks = 250ms;
        upstream.Route(UpdatePath(FileName(i)), {slow});
    }
    const std::string proxied = "    location ^~ " + UpdatePath("data/") + " {\n      proxy_pass " +
                                upstream.Origin() + ";\n      proxy_buffering off;\n    }\n";
    auto nginx = Serve(port, proxied);
    std::unique_ptr<NginxServer> killed;

    ASSERT_TRUE(Run(60s, [&] {
        if (killed || upstream.Requests().size() < kFiles / 2) return;
        nginx->Kill();
        killed = std::move(nginx);
        nginx = Serve(port, proxied);
    })) << "the run did not end";

    ASSERT_TRUE(killed) << "the run ended before nginx was killed";
    for (const ServedRequest& request : killed->Served())
        EXPECT_FALSE(request.path.starts_with(UpdatePath("data/")))
            << request.path << " was served whole before nginx died";
    for (size_t i = 0; i < kFiles; ++i) {
        const std::string name = FileName(i);
        if (PathExists(program / name)) {
            EXPECT_EQ(ReadFileBytes(program / name), Content(i)) << name;
        }
    }

    messages.clear();
    ASSERT_TRUE(Run(60s)) << "the next run did not end";
    ExpectTheReleaseInstalled();
}

// A reload makes nginx end its connection gracefully: a GOAWAY lets the streams
// it names finish, and the files not yet asked for go over a new connection.
// The server allows eight streams, so that most files are asked for after it.
TEST_F(Http2Run, AGoawayLetsTheOpenStreamsFinishAndTheRestGoOverANewConnection) {
    const int port = NginxServer::FreePort();
    const std::string origin = "https://127.0.0.1:" + std::to_string(port);
    ScopedEnvironment updateServer{"VELTRIN_UPDATE_SERVER", origin};
    ScopedEnvironment statsServer{"VELTRIN_STATS_SERVER", origin};
    const auto nginx =
        Serve(port, "    http2_max_concurrent_streams 8;\n", NginxProcesses::MasterAndWorker);
    bool reloaded = false;

    ASSERT_TRUE(Run(60s, [&] {
        if (reloaded) return;
        for (const ServedRequest& request : nginx->Served()) {
            if (!request.path.starts_with(UpdatePath("data/"))) continue;
            nginx->Reload();
            reloaded = true;
            return;
        }
    })) << "the run did not end";

    ASSERT_TRUE(reloaded) << "the run ended before nginx was reloaded";
    ExpectTheReleaseInstalled();
    std::set<std::string> connections;
    std::map<std::string, size_t> servings;
    for (const ServedRequest& request : nginx->Served()) {
        if (!request.path.starts_with(UpdatePath("data/"))) continue;
        connections.insert(request.connection);
        ++servings[request.path];
        EXPECT_EQ(request.status, 200) << request.path;
    }
    EXPECT_GE(connections.size(), 2u) << "every file came over the first connection";
    EXPECT_EQ(servings.size(), kFiles);
    for (const auto& [path, count] : servings) EXPECT_EQ(count, 1u) << path << " was served again";
}

}  // namespace
