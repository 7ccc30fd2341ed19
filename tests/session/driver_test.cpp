// A whole run driven through its notifications: the order of requests, the
// counting of bytes, how failures stop or skip, and how the run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/directory.h"
#include "platform/folder_lock.h"
#include "tests/session/session_fixture.h"
#include "tests/support/zlib_payload.h"

namespace {

const char kLobbyMissing[] = "启动大厅失败，错误码为(2)";

std::string Manifest(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\">\n" + items +
           "</root>\n";
}

std::vector<std::string> RequestedNames(const SessionFixture& session) {
    std::vector<std::string> names;
    for (const auto& url : session.fetcher.requested)
        names.push_back(url.substr(url.rfind('/') + 1));
    return names;
}

const std::string kThreeFiles = Manifest(
    "<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
    "<item name=\"b.dat\" size=\"2\" version=\"1\"/>\n"
    "<item name=\"c.dat\" size=\"3\" version=\"1\"/>\n");

TEST(Driver, FetchesInReverseOrderInstallsEveryFileAndStartsTheLobby) {
    SessionFixture session;
    session.InstallRecordingLobby();
    session.Serve("update.xml", kThreeFiles);
    session.Serve("a.dat", "a");
    session.Serve("b.dat", "bb");
    session.Serve("c.dat", "ccc");

    session.RunToEnd();

    EXPECT_EQ(session.LobbyArguments().rfind(" zelgame", 0), 0u);
    EXPECT_TRUE(session.host.messages.empty());
    EXPECT_TRUE(session.host.ended);
    EXPECT_EQ(session.host.attentionRequests, 1);
    EXPECT_EQ(session.run->State(), RunState::Ended);
    EXPECT_EQ(RequestedNames(session),
              (std::vector<std::string>{"update.xml", "c.dat", "b.dat", "a.dat"}));
    EXPECT_EQ(ReadFileBytes(session.program / "c.dat"), "ccc");
    EXPECT_EQ(ReadFileBytes(session.program / "update.xml"), kThreeFiles);
    EXPECT_FALSE(PathExists(session.program / "updateserver.xml"));
    const ProgressView view = session.run->Progress();
    EXPECT_EQ(view.filesDone, 3u);
    EXPECT_EQ(view.bytesDone, 6u);
    EXPECT_EQ(view.bytesTotal, 6u);
    EXPECT_EQ(view.percent, 100u);
    EXPECT_EQ(view.manifestBytesDone, kThreeFiles.size());
}

TEST(Driver, AMissingLobbyStopsTheRunWithItsErrorCode) {
    SessionFixture session;
    session.Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"));
    session.Serve("a.dat", "a");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{kLobbyMissing});
    EXPECT_EQ(session.run->State(), RunState::Stopped);
    EXPECT_FALSE(session.host.ended);
}

// A file without its execute bit stands for a lobby the player may not run: Linux's.
#if !defined(_WIN32)
// Lacking the rights to run the lobby is something the player can remedy, so it
// gets its own message rather than an error code.
TEST(Driver, ALobbyThePlayerMayNotRunAsksForMoreRights) {
    SessionFixture session;
    WriteFileBytes(session.program / "QuilloGameCenter.exe", "#!/bin/sh\n");
    ASSERT_EQ(chmod((session.program / "QuilloGameCenter.exe").c_str(), 0644), 0);
    session.Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"));
    session.Serve("a.dat", "a");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages,
              std::vector<std::string>{"你的账户权限不足，启动大厅失败，请提升权限后再次尝试"});
    EXPECT_EQ(session.run->State(), RunState::Stopped);
    EXPECT_FALSE(session.host.ended);
}
#endif

TEST(Driver, SkipsAFileTheServerRefusesAndStillReachesTheLobby) {
    SessionFixture session;
    session.InstallRecordingLobby();
    session.Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
                                         "<item name=\"b.dat\" size=\"50\" version=\"1\"/>\n"
                                         "<item name=\"c.dat\" size=\"3\" version=\"1\"/>\n"));
    session.Serve("a.dat", "a");
    session.Serve("b.dat", ScriptedAnswer{.kind = ScriptedAnswer::Kind::FailsBeforeBody});
    session.Serve("c.dat", "ccc");

    session.RunToEnd();

    EXPECT_FALSE(session.LobbyArguments().empty());
    EXPECT_EQ(RequestedNames(session),
              (std::vector<std::string>{"update.xml", "c.dat", "b.dat", "a.dat"}));
    EXPECT_EQ(session.run->Progress().pendingFiles, 2u);
    EXPECT_EQ(session.run->Progress().bytesDone, 54u);
    EXPECT_FALSE(PathExists(session.program / "b.dat"));
}

TEST(Driver, ADownloadThatBreaksOffAfterItBeganIsReportedAndEndsTheRun) {
    SessionFixture session;
    session.Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
                                         "<item name=\"b.dat\" size=\"10\" version=\"1\"/>\n"));
    session.Serve("a.dat", "a");
    session.Serve("b.dat", ScriptedAnswer{.kind = ScriptedAnswer::Kind::BreaksAfter,
                                          .body = "01234",
                                          .declaredLength = 10});

    session.InstallRecordingLobby();
    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{"下载更新出错，请检查网络然后重试"});
    EXPECT_EQ(RequestedNames(session), (std::vector<std::string>{"update.xml", "b.dat", "a.dat"}));
    EXPECT_EQ(session.fetcher.cancels, 1) << "a.dat, in flight, was not dropped";
    EXPECT_EQ(session.run->Progress().percent, 45u);
    EXPECT_EQ(session.run->State(), RunState::Ended);
    EXPECT_TRUE(session.host.ended);
    EXPECT_FALSE(PathExists(session.program / "lobby-arguments")) << "the lobby started";
}

// The names of the files in folder, sorted.
std::vector<std::string> FolderNames(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// c arrives and waits in its group, a is half written when b breaks off for good:
// c is put in place and recorded, a is dropped with its temporary file, and what
// is still heard of a counts for nothing.
TEST(Driver, AFileThatFailsForGoodDropsTheDownloadsInFlightAndKeepsTheFinishedOnes) {
    SessionFixture session;
    session.Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"200000\" version=\"1\"/>\n"
                                         "<item name=\"b.dat\" size=\"10\" version=\"1\"/>\n"
                                         "<item name=\"c.dat\" size=\"3\" version=\"1\"/>\n"));
    session.Serve("c.dat", "ccc");
    session.Serve("b.dat", ScriptedAnswer{.kind = ScriptedAnswer::Kind::BreaksAfter,
                                          .body = "01234",
                                          .declaredLength = 10});
    session.InstallRecordingLobby();
    session.run->Start();
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));
    ASSERT_EQ(RequestedNames(session),
              (std::vector<std::string>{"update.xml", "c.dat", "b.dat", "a.dat"}));
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));
    // More than the incoming file gathers before its first write.
    session.fetcher.FeedPart(session.FileUrl("a.dat"), std::string(100000, 'a'));
    const std::vector<std::string> underWay = FolderNames(session.program);
    ASSERT_EQ(std::count_if(underWay.begin(), underWay.end(),
                            [](const std::string& name) { return name.starts_with("a.dat."); }),
              1)
        << "a.dat's temporary file is missing";

    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));

    EXPECT_EQ(session.host.messages, std::vector<std::string>{"下载更新出错，请检查网络然后重试"});
    EXPECT_EQ(session.fetcher.cancels, 1);
    EXPECT_EQ(session.run->State(), RunState::Ended);
    EXPECT_EQ(FolderNames(session.program),
              (std::vector<std::string>{"QuilloGameCenter.exe", "c.dat", "update.lock",
                                        "update.xml", "updateserver.xml", "veltrin.log"}));
    const std::string ledger = ReadFileBytes(session.program / "update.xml");
    EXPECT_NE(ledger.find("<item name=\"c.dat\" size=\"3\" version=\"1\" />"), std::string::npos);
    EXPECT_NE(ledger.find("<item name=\"a.dat\" size=\"0\" version=\"0\" />"), std::string::npos);

    const uint64_t bytesDone = session.run->Progress().bytesDone;
    session.run->OnDownProgress(session.FileUrl("a.dat"), 200000, 200000);
    session.run->OnDownFinished(session.FileUrl("a.dat"), nullptr, 200000);
    EXPECT_EQ(session.run->Progress().bytesDone, bytesDone);
    EXPECT_FALSE(PathExists(session.program / "a.dat"));
    EXPECT_EQ(ReadFileBytes(session.program / "update.xml"), ledger);
}

// A release of eight files, a.dat to h.dat, of one byte each.
void ServeEightOneByteFiles(SessionFixture& session) {
    std::string items;
    for (char name = 'a'; name <= 'h'; ++name)
        items += std::string("<item name=\"") + name + ".dat\" size=\"1\" version=\"1\"/>\n";
    session.Serve("update.xml", Manifest(items));
    for (char name = 'a'; name <= 'h'; ++name) session.Serve(std::string(1, name) + ".dat", "x");
}

// The window names the file started last, and counts a file done once it has
// arrived, before its group puts it in place.
TEST(Driver, KeepsSeveralDownloadsInFlightAndStartsTheNextAsEachEnds) {
    SessionFixture session;
    ServeEightOneByteFiles(session);
    session.InstallRecordingLobby();
    session.run->Start();
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));

    ASSERT_EQ(RequestedNames(session).size(), 1 + kDownloadsInFlight);
    EXPECT_EQ(RequestedNames(session).back(), "c.dat");
    EXPECT_EQ(session.run->Progress().currentFileName, "c.dat");
    EXPECT_EQ(session.run->DownloadQueue().size(), 8 - kDownloadsInFlight);

    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));
    EXPECT_EQ(RequestedNames(session).back(), "b.dat") << "the next was not started";
    EXPECT_EQ(session.run->Progress().currentFileName, "b.dat");
    EXPECT_EQ(session.run->Progress().filesDone, 1u);
    EXPECT_FALSE(PathExists(session.program / "h.dat"));

    session.AnswerAll();
    EXPECT_FALSE(session.LobbyArguments().empty());
    EXPECT_EQ(session.run->Progress().filesDone, 8u);
    EXPECT_EQ(session.run->Progress().bytesDone, 8u);
    for (char name = 'a'; name <= 'h'; ++name)
        EXPECT_EQ(ReadFileBytes(session.program / (std::string(1, name) + ".dat")), "x");
}

// The run asks before each start how many downloads the server carries at once:
// once it has shown it carries many (HTTP/2), the queue goes out as far as that.
TEST(Driver, KeepsAsManyDownloadsInFlightAsTheServerCarriesAtEachStart) {
    SessionFixture session;
    session.fetcher.downloadsInFlight = 2;
    ServeEightOneByteFiles(session);
    session.InstallRecordingLobby();
    session.run->Start();
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));
    EXPECT_EQ(RequestedNames(session).size(), 1u + 2u);

    session.fetcher.downloadsInFlight = 5;
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));
    EXPECT_EQ(RequestedNames(session).size(), 1u + 1u + 5u);
    EXPECT_EQ(session.run->DownloadQueue().size(), 2u);

    session.AnswerAll();
    EXPECT_FALSE(session.LobbyArguments().empty());
    EXPECT_EQ(session.run->Progress().filesDone, 8u);
}

// Counts of downloads in flight together arrive interleaved: the bytes done are
// their sum, never count a byte twice and never go back.
TEST(Driver, CountsTheBytesOfDownloadsInFlightTogetherExactly) {
    SessionFixture session;
    session.Serve("a.dat", std::string(10, 'a'));
    session.Serve("b.dat", std::string(20, 'b'));
    session.ProcessManifestText(
        Manifest("<item name=\"a.dat\" size=\"10\" version=\"1\"/>\n"
                 "<item name=\"b.dat\" size=\"20\" version=\"1\"/>\n"));
    const std::string a = session.FileUrl("a.dat");
    const std::string b = session.FileUrl("b.dat");
    session.run->OnCheckTime(b, "");
    session.run->OnCheckTime(a, "");
    struct Count {
        std::string url;
        int64_t received;
        uint64_t bytesDone;
    };
    for (const Count& count : {Count{b, 5, 5}, Count{a, 4, 9}, Count{b, 12, 16}, Count{a, 4, 16},
                               Count{a, 9, 21}, Count{b, 20, 29}}) {
        session.run->OnDownProgress(count.url, count.received, 0);
        EXPECT_EQ(session.run->Progress().bytesDone, count.bytesDone)
            << count.url << " at " << count.received;
    }

    session.AnswerAll();

    EXPECT_EQ(session.run->Progress().bytesDone, 30u);
    EXPECT_EQ(session.run->Progress().bytesTotal, 30u);
    EXPECT_EQ(session.run->Progress().filesDone, 2u);
}

TEST(Driver, AManifestTheServerRefusesIsReportedAndEndsTheRun) {
    SessionFixture session;

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{"下载更新出错，请检查网络然后重试"});
    EXPECT_TRUE(session.host.ended);
    EXPECT_EQ(session.run->State(), RunState::Ended);
}

// A manifest is read whole into memory before anything checks it: one larger
// than any real release is refused before it is read, and nothing of it is kept.
TEST(Driver, AManifestOverItsSizeLimitIsReportedAndEndsTheRun) {
    SessionFixture session;
    session.Serve(
        "update.xml",
        ScriptedAnswer{.body = Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"),
                       .declaredLength = UpdateRun::kManifestSizeLimit + 1});
    session.Serve("a.dat", "a");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{"下载更新出错，请检查网络然后重试"});
    EXPECT_EQ(RequestedNames(session), std::vector<std::string>{"update.xml"});
    EXPECT_EQ(session.run->State(), RunState::Ended);
    EXPECT_FALSE(PathExists(session.program / "updateserver.xml"));
    EXPECT_FALSE(PathExists(session.program / "a.dat"));
}

TEST(Driver, AManifestOfUnknownLengthCountsItsBytesButNotThePercentage) {
    SessionFixture session;
    const std::string manifest = Manifest("");
    session.Serve("update.xml", ScriptedAnswer{.body = manifest, .declaredLength = 0});

    session.RunToEnd();

    EXPECT_EQ(session.run->Progress().manifestBytesDone, manifest.size());
    EXPECT_EQ(session.run->Progress().manifestBytesTotal, 0u);
    EXPECT_EQ(session.run->Progress().percent, 0u);
}

TEST(Driver, AnItemListedTwiceIsFetchedOnceAndTheRunGoesOn) {
    SessionFixture session;
    session.InstallRecordingLobby();
    session.Serve("update.xml", Manifest("<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
                                         "<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"));
    session.Serve("a.dat", "a");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{"出现了相同的HASH值。"});
    EXPECT_EQ(RequestedNames(session), (std::vector<std::string>{"update.xml", "a.dat"}));
    EXPECT_EQ(session.run->Progress().filesDone, 1u);
    EXPECT_FALSE(session.LobbyArguments().empty());
}

// A file the run did not install keeps its old version in the ledger, so the next
// run against a healthy server fetches exactly that file and ends with the ledger
// equal to the manifest.
struct MissedFileCase {
    const char* label;
    ScriptedAnswer answer;
};

TEST(Driver, AFileNotInstalledIsFetchedAgainByTheNextRun) {
    const MissedFileCase cases[] = {
        {"refused before its body", {.kind = ScriptedAnswer::Kind::FailsBeforeBody}},
        {"a payload that does not inflate", {.body = "\x10\0\0\0not a zlib stream"}},
    };
    const std::string manifest = Manifest(
        "<item name=\"a.dat\" size=\"1\" version=\"2\"/>\n"
        "<item name=\"b.dat.zlib\" size=\"20\" version=\"2\"/>\n"
        "<item name=\"c.dat\" size=\"3\" version=\"2\"/>\n");
    const std::string oldLedger = Manifest(
        "<item name=\"a.dat\" size=\"1\" version=\"1\"/>\n"
        "<item name=\"b.dat.zlib\" size=\"20\" version=\"1\"/>\n"
        "<item name=\"c.dat\" size=\"3\" version=\"1\"/>\n");
    for (const MissedFileCase& c : cases) {
        SCOPED_TRACE(c.label);
        SessionFixture session;
        const TempFolder& program = session.program;
        WriteFileBytes(program / "update.xml", oldLedger);
        WriteFileBytes(program / "b.dat", "old b");
        session.InstallRecordingLobby();
        session.Serve("update.xml", manifest);
        session.Serve("a.dat", "a");
        session.Serve("b.dat.zlib", c.answer);
        session.Serve("c.dat", "ccc");
        session.RunToEnd();

        EXPECT_FALSE(session.LobbyArguments().empty()) << "the lobby still starts";
        EXPECT_EQ(session.run->Progress().filesDone, 2u);
        EXPECT_EQ(ReadFileBytes(program / "b.dat"), "old b");
        const std::string ledger = ReadFileBytes(program / "update.xml");
        EXPECT_NE(ledger.find("name=\"b.dat.zlib\" size=\"20\" version=\"1\""), std::string::npos)
            << ledger;
        EXPECT_NE(ledger.find("name=\"c.dat\" size=\"3\" version=\"2\""), std::string::npos);
        EXPECT_FALSE(PathExists(program / "updateserver.xml"));

        session.NextRun();
        session.Serve("update.xml", manifest);
        session.Serve("b.dat.zlib", ZlibPayload("new b"));
        session.RunToEnd();

        EXPECT_EQ(RequestedNames(session), (std::vector<std::string>{"update.xml", "b.dat.zlib"}));
        EXPECT_EQ(ReadFileBytes(program / "b.dat"), "new b");
        EXPECT_EQ(ReadFileBytes(program / "update.xml"), manifest);
    }
}

// A folder of the player's where the release lists a file is no file in use:
// nothing of it is moved, and the run goes on without that file.
TEST(Driver, AFolderWhereTheReleaseHasAFileStaysAsItIs) {
    SessionFixture session;
    const TempFolder& program = session.program;
    ASSERT_FALSE(platform::MakeDirectory(program / "saves"));
    WriteFileBytes(program / "saves/slot1.sav", "progress");
    session.InstallRecordingLobby();
    session.Serve("update.xml", Manifest("<item name=\"saves\" size=\"4\" version=\"2\"/>\n"
                                         "<item name=\"a.dat\" size=\"1\" version=\"2\"/>\n"));
    session.Serve("saves", "file");
    session.Serve("a.dat", "a");

    session.RunToEnd();

    EXPECT_FALSE(session.LobbyArguments().empty()) << "the lobby still starts";
    EXPECT_EQ(ReadFileBytes(program / "saves/slot1.sav"), "progress");
    EXPECT_EQ(ReadFileBytes(program / "a.dat"), "a");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(program.Path()))
        EXPECT_FALSE(entry.path().string().ends_with(".del")) << entry.path();
    const std::string ledger = ReadFileBytes(program / "update.xml");
    EXPECT_EQ(ledger.find("name=\"saves\" size=\"4\" version=\"2\""), std::string::npos) << ledger;
}

// While another updater holds the program folder, a second one leaves after a
// short wait, having swept, fetched, reported and started nothing.
TEST(Driver, LeavesTheFolderToAnotherUpdaterThatHoldsIt) {
    SessionFixture session;
    const TempFolder& program = session.program;
    WriteFileBytes(program / "old.dll123.del", "set aside by the other updater");
    session.InstallRecordingLobby();
    session.Serve("update.xml", kThreeFiles);
    platform::ErrorOr<platform::FolderLock> held =
        platform::FolderLock::Acquire(program.Path(), "update.lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(held) << held.error().message();
    std::optional<platform::FolderLock> other(std::move(*held));

    session.RunToEnd();

    EXPECT_TRUE(session.host.ended);
    EXPECT_EQ(session.run->State(), RunState::Ended);
    EXPECT_TRUE(session.fetcher.requested.empty());
    EXPECT_TRUE(session.host.messages.empty());
    EXPECT_TRUE(PathExists(program / "old.dll123.del"));
    EXPECT_FALSE(PathExists(program / "update.xml"));

    other.reset();
    session.NextRun();
    session.Serve("update.xml", kThreeFiles);
    session.Serve("a.dat", "a");
    session.Serve("b.dat", "bb");
    session.Serve("c.dat", "ccc");
    session.RunToEnd();
    EXPECT_FALSE(session.LobbyArguments().empty()) << "once free, the folder is updated";
    EXPECT_FALSE(PathExists(program / "old.dll123.del"));
}

struct PercentCase {
    const char* label;
    uint64_t size;      // the one file's size in the manifest
    uint64_t received;  // bytes of it received so far
    uint32_t expected;  // the percentage shown
};

// The percentage truncates, never overflows, and is not clamped when more arrives
// than the manifest announced, up to the most its 32 bits hold.
TEST(Driver, ComputesTheTruncatedPercentageWithoutOverflowOrClamp) {
    const PercentCase cases[] = {
        {"near the top of 32 bits", 4200000000u, 4000000000u, 95},
        {"more than announced", 100, 150, 150},
        {"truncated", 3, 1, 33},
        {"past 2^31 bytes received", 3221225472u, 2415919104u, 75},
        {"beyond 32 bits", 6442450944u, 4831838208u, 75},
        {"a product beyond 64 bits", uint64_t{1} << 60, (uint64_t{1} << 60) - 1, 99},
        {"far more than announced stays at the top", 1, uint64_t{1} << 40, 4294967295u},
    };
    for (const PercentCase& c : cases) {
        SessionFixture session;
        session.ProcessManifestText(Manifest("<item name=\"a.dat\" size=\"" +
                                             std::to_string(c.size) + "\" version=\"1\"/>\n"));
        const std::string url = session.FileUrl("a.dat");
        session.run->OnCheckTime(url, "");
        session.run->OnDownProgress(url, static_cast<int64_t>(c.received), 0);
        EXPECT_EQ(session.run->Progress().bytesDone, c.received) << c.label;
        EXPECT_EQ(session.run->Progress().percent, c.expected) << c.label;
    }
}

// A game archive of 4.5 GiB: the size the manifest gives reaches the fetcher and
// the total whole, the engine's count is added whole, and the ledger records it.
TEST(Driver, CountsAFileBeyond4GiBInFull) {
    constexpr uint64_t kArchive = 4831838208u;
    SessionFixture session;
    // A second file keeps the run going, so the ledger is the run's own record and
    // not yet the manifest that replaces it at the end.
    session.ProcessManifestText(
        Manifest("<item name=\"later.dat\" size=\"3\" version=\"1\"/>\n"
                 "<item name=\"world.pak\" size=\"4831838208\" version=\"2\"/>\n"));
    const std::string url = session.FileUrl("world.pak");
    EXPECT_EQ(session.fetcher.expectedSize.at(url), kArchive);
    EXPECT_EQ(session.run->Progress().bytesTotal, kArchive + 3);

    session.Serve(
        "world.pak",
        ScriptedAnswer{.body = "pak", .declaredLength = kArchive, .countedSize = kArchive});
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));

    const ProgressView view = session.run->Progress();
    EXPECT_EQ(view.filesDone, 1u);
    EXPECT_EQ(view.bytesDone, kArchive);
    EXPECT_EQ(view.percent, 99u);
    EXPECT_NE(ReadFileBytes(session.program / "update.xml")
                  .find("name=\"world.pak\" size=\"4831838208\" version=\"2\""),
              std::string::npos);
}

TEST(Driver, APercentageWithoutATotalKeepsItsLastValue) {
    SessionFixture session;
    session.ProcessManifestText(Manifest("<item name=\"a.dat\" version=\"1\"/>\n"));
    const std::string url = session.FileUrl("a.dat");
    session.run->OnCheckTime(url, "");
    session.run->OnDownProgress(url, 5, 0);
    EXPECT_EQ(session.run->Progress().percent, 0u);
    EXPECT_GT(session.host.repaints, 0);
}

}  // namespace
