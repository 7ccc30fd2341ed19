// The real program against an update server reached over HTTPS: it updates from
// a server whose certificate the trusted store vouches for, and takes nothing
// from one whose certificate it does not.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "tests/e2e/installation.h"
#include "tests/support/nginx_server.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunBound = 60s;

const std::map<std::string, PublishedFile> kRelease = {
    {"QuilloGameCenter.dll", {std::string(50000, 'q'), "1", true}},
    {"data/map.dat", {"a map", "1"}},
};

class HttpsRun : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
        installation.AddLobby();
        manifest = installation.Publish(kRelease);
    }

    // nginx serving the installation's server folder under the update path, with
    // the certificate given; the updater and its report go there.
    std::unique_ptr<NginxServer> Serve(const NginxTls& tls) {
        auto server = std::make_unique<NginxServer>(
            installation.ServerFile(""), tls,
            "location /download/Quilloupdate/ { alias " + installation.ServerFile("") + "; }");
        installation.updateOrigin = server->Origin();
        installation.statsOrigin = server->Origin();
        return server;
    }

    Installation installation;
    std::string manifest;
    TestCertificates certificates;
    ScopedEnvironment trustTheAuthority{"SSL_CERT_FILE", certificates.AuthorityFile()};
};

TEST_F(HttpsRun, UpdatesFromAServerTheTrustedStoreVouchesFor) {
    const auto server = Serve(certificates.IssuedFor("IP:127.0.0.1"));

    UpdaterProcess updater(installation);
    ASSERT_TRUE(updater.WaitForExit(kRunBound)) << "the updater did not end by itself";

    EXPECT_TRUE(installation.WaitForLobbyArguments(kRunBound)) << "the lobby was not started";
    for (const auto& [name, file] : kRelease)
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile(name)), file.content) << name;
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
}

TEST_F(HttpsRun, TakesNothingFromAServerWithASelfSignedCertificate) {
    const auto server = Serve(certificates.SelfSigned("IP:127.0.0.1"));

    UpdaterProcess updater(installation);
    EXPECT_TRUE(WaitForWindow(updater.Pid(), "veltrin", kRunBound)) << "no message appeared";
    updater.Kill();

    EXPECT_TRUE(server->Requests().empty());
    EXPECT_FALSE(installation.LobbyArguments());
    EXPECT_FALSE(PathExists(installation.ProgramFile("data/map.dat")));
    EXPECT_FALSE(PathExists(installation.ProgramFile("update.xml")));
}

}  // namespace
