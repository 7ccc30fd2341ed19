// A whole run against an update server that offers HTTP/2 over TLS: the
// manifest's answer tells the run that the server carries many downloads at
// once, and the release's files then come together as streams of the
// manifest's connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "download/downloads_in_flight.h"
#include "platform/message_box.h"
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
            release.emplace_back("data/f" + std::to_string(i) + ".dat", Content(i));
        return release;
    }

    std::string ServerFile(const std::string& name) const {
        const std::string path = serverRoot / (kUpdatePath + 1) + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }

    // nginx over TLS offering HTTP/2, serving the server folder at the rate above.
    std::unique_ptr<NginxServer> Serve(int port) {
        const NginxTls tls = certificates.IssuedFor("IP:127.0.0.1");
        std::ostringstream config;
        config << "  server {\n"
               << "    listen 127.0.0.1:" << port << " ssl http2;\n"
               << "    ssl_certificate " << tls.certificate << ";\n"
               << "    ssl_certificate_key " << tls.key << ";\n"
               << "    root " << serverRoot.Path() << ";\n"
               << "    limit_rate " << kServedRate << ";\n"
               << "  }\n";
        return std::make_unique<NginxServer>(port, config.str());
    }

    // Runs the updater once; true when it ended within bound.
    bool Run(std::chrono::milliseconds bound) {
        CVeltrinDlg window(program.Path(), nullptr, std::nullopt);
        window.Create();
        const bool ended = QTest::qWaitFor(
            [&] { return window.HasEnded() || window.Run().State() == RunState::Stopped; },
            static_cast<int>(bound.count()));
        window.DestroyWindow();
        return ended;
    }

    TempFolder serverRoot;
    TempFolder program;
    TestCertificates certificates;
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

    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PathExists(program / "QuilloGameCenter.exe.started"); }, 10000))
        << "the lobby was not started";
    for (size_t i = 0; i < kFiles; ++i) {
        const std::string name = "data/f" + std::to_string(i) + ".dat";
        ASSERT_TRUE(PathExists(program / name)) << name;
        EXPECT_EQ(ReadFileBytes(program / name), Content(i)) << name;
    }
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

}  // namespace
