// What the publisher signs is what a build with the key installs: its hashes,
// serials and signatures pass the updater's checks release after release, and an
// unsigned publish over a signed release is refused without a change.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "session/serial_record.h"
#include "signing/minisign_public_key.h"
#include "tests/session/session_fixture.h"
#include "tests/tools/publisher_fixture.h"
#include "tests/tools/tool_keys.h"
#include "tools/publish/publisher.h"

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";
const char kRefused[] = "更新脚本下载失败，请检查网络状况然后重试。";

class KeyedBuild : public PublisherFixture, public testing::Test {
protected:
    KeyedBuild() : session(ParseMinisignPublicKey(keys.PublicLine())) {
        // The release's lobby records its start, so the test knows the run ended.
        session.InstallRecordingLobby(kLobby);
        Put(kLobby, ReadFileBytes(session.program / kLobby));
        Put("data/world.pak", CompressibleText(100000));
        Put("data/castle.dat", RandomBytes(30000));
        Put("sounds/empty.wav", "");
    }

    // Publishes the release, then runs the updater afresh against the server folder.
    void PublishAndUpdate(const std::vector<std::string>& options) {
        const PublisherRun published = Publish(options);
        ASSERT_EQ(published.status, kPublished) << published.err;
        session.NextRun();
        for (const auto& [name, content] : ServerFiles()) session.Serve(name, content);
        std::remove((session.program / "lobby-arguments").c_str());
        session.RunToEnd();
    }

    void PublishSignedAndUpdate() { PublishAndUpdate({"--sign-key", keys.SecretFile()}); }

    // Whether the program folder holds the release's files as they are.
    void ExpectInstalled(const std::string& step) {
        for (const char* name : {kLobby, "data/world.pak", "data/castle.dat", "sounds/empty.wav"})
            EXPECT_EQ(ReadFileBytes(session.program / name), ReadFileBytes(ReleaseFile(name)))
                << step << ": " << name;
    }

    ToolKeys keys;
    SessionFixture session;
};

TEST_F(KeyedBuild, InstallsEverySignedReleaseAndRefusesAnUnsignedOneOverIt) {
    PublishSignedAndUpdate();
    EXPECT_EQ(session.host.messages, std::vector<std::string>{});
    EXPECT_FALSE(session.LobbyArguments().empty());
    ExpectInstalled("the first release");

    Put("data/castle.dat", RandomBytes(30000, 2));
    PublishSignedAndUpdate();
    EXPECT_EQ(session.host.messages, std::vector<std::string>{});
    EXPECT_FALSE(session.LobbyArguments().empty());
    ExpectInstalled("the second release");
    EXPECT_EQ(session.fetcher.requested,
              (std::vector<std::string>{session.FileUrl("update.xml"),
                                        session.FileUrl("update.xml.minisig"),
                                        session.FileUrl("data/castle.dat")}));
    EXPECT_EQ(InstalledSerial(session.program / "update.xml"), 2u);

    const std::string installedCastle = ReadFileBytes(session.program / "data/castle.dat");
    Put("data/castle.dat", RandomBytes(30000, 3));
    PublishAndUpdate({});
    EXPECT_EQ(session.host.messages, std::vector<std::string>{kRefused});
    EXPECT_EQ(ReadFileBytes(session.program / "data/castle.dat"), installedCastle);
}

}  // namespace
