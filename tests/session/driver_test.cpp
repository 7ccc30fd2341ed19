// A whole run driven by the real download engine against a server on 127.0.0.1:
// the order of requests, the counting of bytes, and how failures stop or skip.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "tests/session/session_fixture.h"

namespace {

using testsupport::CannedReply;

const char kLobbyMissing[] = "启动大厅失败，错误码为(2)";

std::string Manifest(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\">\n" + items +
           "</root>\n";
}

std::vector<std::string> RequestedNames(const testsupport::FaultServer& server) {
    std::vector<std::string> names;
    for (const auto& request : server.Requests())
        names.push_back(request.path.substr(request.path.rfind('/') + 1));
    return names;
}

class Driver : public testing::Test {
protected:
    void Serve(const std::string& name, std::vector<CannedReply> replies) {
        session.server.Route("/download/Quilloupdate/" + name, std::move(replies));
    }
    void Serve(const std::string& name, const std::string& body) {
        Serve(name, {CannedReply{.body = body}});
    }
    void Run() { session.window->DownloadFile(session.window->m_manifestUrl); }
    bool WaitForMessage() {
        return QTest::qWaitFor([&] { return !session.messages.empty(); }, 20000);
    }

    SessionFixture session;
};

TEST_F(Driver, FetchesInReverseOrderInstallsEveryFileAndEndsWithTheLobby) {
    const std::string manifest = Manifest(
        "<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
        "<item name=\"b.dat\" size=\"2\" version=\"1\"/>\n"
        "<item name=\"c.dat\" size=\"3\" version=\"1\"/>\n");
    Serve("update.xml", manifest);
    Serve("a.dat", "a");
    Serve("b.dat", "bb");
    Serve("c.dat", "ccc");

    Run();
    ASSERT_TRUE(WaitForMessage());

    EXPECT_EQ(session.messages, std::vector<std::string>{kLobbyMissing});
    EXPECT_EQ(RequestedNames(session.server),
              (std::vector<std::string>{"update.xml", "c.dat", "b.dat", "a.dat"}));
    EXPECT_EQ(ReadFileBytes(session.program / "c.dat"), "ccc");
    EXPECT_EQ(ReadFileBytes(session.program / "update.xml"), manifest);
    EXPECT_FALSE(PathExists(session.program / "updateserver.xml"));
    CVeltrinDlg& window = *session.window;
    EXPECT_EQ(window.m_filesDone, 3u);
    EXPECT_EQ(window.m_bytesDone, 6u);
    EXPECT_EQ(window.m_bytesTotal, 6u);
    EXPECT_EQ(window.m_percent, 100u);
    EXPECT_EQ(window.m_manifestBytesDone, manifest.size());
}

TEST_F(Driver, SkipsAFileTheServerRefusesAndStillReachesTheLobby) {
    Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
                                 "<item name=\"b.dat\" size=\"50\" version=\"1\"/>\n"
                                 "<item name=\"c.dat\" size=\"3\" version=\"1\"/>\n"));
    Serve("a.dat", "a");
    Serve("b.dat", {CannedReply{.status = 404, .reason = "Not Found"}});
    Serve("c.dat", "ccc");

    Run();
    ASSERT_TRUE(WaitForMessage());

    EXPECT_EQ(session.messages, std::vector<std::string>{kLobbyMissing});
    EXPECT_EQ(RequestedNames(session.server),
              (std::vector<std::string>{"update.xml", "c.dat", "b.dat", "a.dat"}));
    EXPECT_EQ(session.window->m_pendingFiles.size(), 2u);
    EXPECT_EQ(session.window->m_bytesDone, 54u);
    EXPECT_FALSE(PathExists(session.program / "b.dat"));
}

TEST_F(Driver, StopsSilentlyWhenADownloadBreaksOffAfterItBegan) {
    Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
                                 "<item name=\"b.dat\" size=\"10\" version=\"1\"/>\n"));
    Serve("a.dat", "a");
    Serve("b.dat",
          {CannedReply{
              .body = "01234", .length = CannedReply::Length::Declared, .declaredLength = 10}});

    Run();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            DownloadRecord* record = session.window->FindRecord(session.FileUrl("b.dat"));
            return record && record->received == 5;
        },
        20000));
    QTest::qWait(300);

    EXPECT_TRUE(session.messages.empty());
    EXPECT_EQ(RequestedNames(session.server), (std::vector<std::string>{"update.xml", "b.dat"}));
    EXPECT_EQ(session.window->m_percent, 45u);
    EXPECT_FALSE(session.window->HasEnded());
}

TEST_F(Driver, AManifestTheServerRefusesIsReportedAndEndsTheWindow) {
    Serve("update.xml", {CannedReply{.status = 500, .reason = "Internal Server Error"}});

    Run();
    ASSERT_TRUE(WaitForMessage());

    EXPECT_EQ(session.messages, std::vector<std::string>{"下载更新出错，请检查网络然后重试"});
    EXPECT_TRUE(session.window->HasEnded());
}

TEST_F(Driver, AManifestOfUnknownLengthCountsItsBytesButNotThePercentage) {
    const std::string manifest = Manifest("");
    Serve("update.xml", {CannedReply{.body = manifest, .length = CannedReply::Length::Absent}});

    Run();
    ASSERT_TRUE(WaitForMessage());

    EXPECT_EQ(session.window->m_manifestBytesDone, manifest.size());
    EXPECT_EQ(session.window->m_manifestBytesTotal, 0u);
    EXPECT_EQ(session.window->m_percent, 0u);
}

TEST_F(Driver, TheSameUrlTwiceInARowStopsTheRun) {
    Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
                                 "<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"));
    Serve("a.dat", "a");

    Run();
    ASSERT_TRUE(WaitForMessage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.window->m_filesDone == 1; }, 20000));
    QTest::qWait(300);

    EXPECT_EQ(session.messages, std::vector<std::string>{"出现了相同的HASH值。"});
    EXPECT_EQ(RequestedNames(session.server), (std::vector<std::string>{"update.xml", "a.dat"}));
}

struct PercentCase {
    bool filePhase;
    uint32_t done;
    uint32_t total;
    uint32_t before;
    uint32_t expected;
};

TEST(RefreshProgress, ComputesTheTruncatedPercentageWithoutOverflowOrClamp) {
    const PercentCase cases[] = {
        {true, 4000000000u, 4200000000u, 0, 95},
        {true, 150, 100, 0, 150},
        {true, 1, 3, 7, 33},
        {true, 5, 0, 7, 7},
        {false, 4294967295u, 4294967295u, 0, 100},
        {false, 50, 0, 7, 7},
    };
    for (const PercentCase& c : cases) {
        SessionFixture session;
        CVeltrinDlg& window = *session.window;
        window.m_percent = c.before;
        if (c.filePhase) {
            window.m_pendingFiles["x"] = PendingFile{};
            window.m_bytesDone = c.done;
            window.m_bytesTotal = c.total;
        } else {
            window.m_manifestBytesDone = c.done;
            window.m_manifestBytesTotal = c.total;
        }
        window.RefreshProgress();
        EXPECT_EQ(window.m_percent, c.expected) << c.done << "/" << c.total;
    }
}

}  // namespace
