// Recording installed files in the ledger as they arrive, so an interrupted run
// is resumed by the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/session/session_fixture.h"
#if !defined(_WIN32)
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/zlib_payload.h"

namespace {

const std::string kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\">\n"
    "  <item name=\"a.dat\" size=\"3\" version=\"v2\"/>\n"
    "  <item name=\"b.dat\" size=\"4\" version=\"v2\"/>\n"
    "</root>\n";

// Answers the run's oldest request, that of name, with body.
void Deliver(SessionFixture& session, const std::string& name, const std::string& body) {
    session.Serve(name, body);
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));
}

TEST(Ledger, AnInterruptedRunIsResumedWithTheFilesNotYetInstalled) {
    SessionFixture session;
    const TempFolder& program = session.program;
    WriteFileBytes(program / "update.xml",
                   "<root><item name=\"a.dat\" size=\"1\" version=\"v1\"/></root>");
    WriteFileBytes(program / "a.dat", "old");
    session.ProcessManifestText(kManifest);
    // Both are in flight; the window names the one started last.
    ASSERT_EQ(session.run->Progress().currentFileName, "a.dat");

    Deliver(session, "b.dat", "bbbb");
    session.PassGroupWait();

    EXPECT_EQ(ReadFileBytes(program / "b.dat"), "bbbb");
    EXPECT_EQ(session.run->Progress().filesDone, 1u);
    const std::string ledger = ReadFileBytes(program / "update.xml");
    EXPECT_NE(ledger.find("<item name=\"a.dat\" size=\"1\" version=\"v1\" />"), std::string::npos);
    EXPECT_NE(ledger.find("<item name=\"b.dat\" size=\"4\" version=\"v2\" />"), std::string::npos);

    // A later run, after the first one was cut off here.
    ScriptedFetcher fetcher;
    RecordingHost host;
    UpdateRun next(fetcher, host, program.Path());
    next.ProcessManifest(reinterpret_cast<const uint8_t*>(kManifest.data()),
                         static_cast<uint32_t>(kManifest.size()));
    EXPECT_EQ(fetcher.requested, std::vector<std::string>{session.FileUrl("a.dat")});
    EXPECT_TRUE(next.DownloadQueue().empty());
}

TEST(Ledger, RecordsTheCompressedSizeOfAnInflatedFile) {
    SessionFixture session;
    // A second file keeps the run going, so the ledger is the run's own record and
    // not yet the manifest that replaces it at the end.
    session.ProcessManifestText(
        "<root><item name=\"later.dat\" size=\"1\" version=\"1\"/>"
        "<item name=\"data\\c.bin.zlib\" size=\"1000\" version=\"3\"/></root>");
    const std::string content(5000, 'c');
    const std::string payload = ZlibPayload(content);

    Deliver(session, "data\\c.bin.zlib", payload);
    session.PassGroupWait();

    EXPECT_EQ(ReadFileBytes(session.program / "data/c.bin"), content);
    EXPECT_FALSE(PathExists(session.program / "data/c.bin.zlib"));
    EXPECT_NE(ReadFileBytes(session.program / "update.xml")
                  .find("size=\"" + std::to_string(payload.size()) + "\" version=\"3\""),
              std::string::npos);
}

TEST(Ledger, ASaveLeavesNoTemporaryFileBehind) {
    SessionFixture session;
    session.ProcessManifestText(kManifest);
    Deliver(session, "b.dat", "bbbb");
    session.PassGroupWait();

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(session.program.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"b.dat", "update.xml", "updateserver.xml", "veltrin.log"}));
}

// The version each item of the ledger on disk names.
std::map<std::string, std::string> LedgerVersions(const TempFolder& program) {
    std::map<std::string, std::string> versions;
    XmlDocument ledger(program / "update.xml");
    if (!ledger.Load()) return versions;
    for (const TiXmlElement* item = ledger.RootElement()->FirstChildElement(); item;
         item = item->NextSiblingElement())
        versions[item->Attribute("name")] = item->Attribute("version");
    return versions;
}

struct WayOut {
    const char* name;
    std::function<void(SessionFixture&)> take;
};

// Four new files, all in flight at once, requested d, c, b, a. With the clock
// standing still, d and c arrive and wait in their group; b decides how the run
// goes on.
const WayOut kWaysOut[] = {
    {"the player cancels", [](SessionFixture& session) { session.run->OnCancel(); }},
    {"the next download breaks off",
     [](SessionFixture& session) {
         session.Serve("b.dat", {.kind = ScriptedAnswer::Kind::BreaksAfter, .body = "bb"});
         session.AnswerAll();
     }},
    {"the run ends with a file skipped",
     [](SessionFixture& session) {
         session.InstallRecordingLobby();
         session.AnswerAll();
         EXPECT_FALSE(session.LobbyArguments().empty());
     }},
    {"the run is given up without a word", [](SessionFixture& session) { session.run.reset(); }},
    {"the group's wait ends while the other downloads go on",
     [](SessionFixture& session) {
         ASSERT_EQ(session.host.delays,
                   std::vector<std::chrono::milliseconds>{FinishedFileGroup::kLongestWait});
         session.PassGroupWait();
     }},
};

TEST(Ledger, FilesThatWaitInTheirGroupArePutInPlaceAndRecordedOnEveryWayOut) {
    const std::string manifest =
        "<root name=\"Quillo\">\n"
        "  <item name=\"a.dat\" size=\"4\" version=\"v2\"/>\n"
        "  <item name=\"b.dat\" size=\"4\" version=\"v2\"/>\n"
        "  <item name=\"c.dat\" size=\"4\" version=\"v2\"/>\n"
        "  <item name=\"d.dat\" size=\"4\" version=\"v2\"/>\n"
        "</root>\n";
    for (const WayOut& wayOut : kWaysOut) {
        SCOPED_TRACE(wayOut.name);
        SessionFixture session;
        session.Serve("update.xml", manifest);
        for (const char* name : {"a.dat", "c.dat", "d.dat"}) session.Serve(name, "file");
        session.run->Start();
        for (int answer = 0; answer < 3; ++answer) session.fetcher.AnswerNext(*session.run);
        ASSERT_EQ(session.RequestOrder(),
                  (std::vector<std::string>{"d.dat", "c.dat", "b.dat", "a.dat"}));
        EXPECT_FALSE(PathExists(session.program / "c.dat")) << "in place before its group closed";
        const auto before = LedgerVersions(session.program);
        EXPECT_EQ(before.at("d.dat"), "0");
        EXPECT_EQ(before.at("c.dat"), "0");
        EXPECT_EQ(session.run->Progress().filesDone, 2u) << "the window counts arrived files";

        wayOut.take(session);

        EXPECT_EQ(ReadFileBytes(session.program / "d.dat"), "file");
        EXPECT_EQ(ReadFileBytes(session.program / "c.dat"), "file");
        const auto after = LedgerVersions(session.program);
        EXPECT_EQ(after.at("d.dat"), "v2");
        EXPECT_EQ(after.at("c.dat"), "v2");
        EXPECT_EQ(after.at("b.dat"), "0");
    }
}

// The file size limit that stands in for a full disk is Linux's.
#if !defined(_WIN32)
// A file of a group that cannot be written whole (here a file-size limit stands
// for a full disk) stops the run, but only once the rest of its group is in place
// and recorded; the file itself keeps its old version everywhere.
TEST(Ledger, AFileThatCannotBeWrittenStopsTheRunOnceTheRestOfItsGroupIsRecorded) {
    SessionFixture session;
    const TempFolder& program = session.program;
    WriteFileBytes(program / "big.dat", "old big");
    WriteFileBytes(program / "update.xml",
                   "<root><item name=\"big.dat\" size=\"7\" version=\"v1\"/></root>");
    const std::string stopped = RunWithFileSizeLimit(60000, [&] {
        session.Serve("big.dat", std::string(100000, 'b'));
        session.Serve("c.dat", "ccc");
        session.ProcessManifestText(
            "<root><item name=\"big.dat\" size=\"100000\" version=\"v2\"/>"
            "<item name=\"c.dat\" size=\"3\" version=\"v2\"/></root>");
        session.AnswerAll();
        std::string outcome = session.run->State() == RunState::Stopped ? "stopped" : "going on";
        for (const std::string& message : session.host.messages) outcome += "\n" + message;
        return outcome;
    });

    EXPECT_EQ(stopped,
              "stopped\n写入文件[" + program / "big.dat" + "]出错：" + std::strerror(EFBIG));
    EXPECT_EQ(ReadFileBytes(program / "c.dat"), "ccc");
    EXPECT_EQ(ReadFileBytes(program / "big.dat"), "old big");
    const auto versions = LedgerVersions(program);
    EXPECT_EQ(versions.at("c.dat"), "v2");
    EXPECT_EQ(versions.at("big.dat"), "v1");
}
#endif

}  // namespace

namespace {

// The file size limit that stands in for a full disk is Linux's.
#if !defined(_WIN32)
// A save cut short (here by a file-size limit, as by a full disk) leaves the
// previous ledger whole: a torn one would make the next run fetch everything.
TEST(Ledger, ASaveCutShortKeepsThePreviousLedger) {
    TempFolder folder;
    const std::string previous = "<root><item name=\"a.dat\" size=\"1\" version=\"1\" /></root>";
    WriteFileBytes(folder / "update.xml", previous);

    const std::string result = RunWithFileSizeLimit(4096, [&] {
        XmlDocument ledger(folder / "update.xml");
        if (!ledger.Load()) return std::string("unreadable");
        TiXmlElement* root = ledger.FirstChildElement();
        for (int i = 0; i < 1000; ++i) {
            auto* item = new TiXmlElement("item");
            item->SetAttribute("name", "file" + std::to_string(i));
            root->LinkEndChild(item);
        }
        return std::string(ledger.Save() ? "saved" : "failed");
    });

    EXPECT_EQ(result, "failed");
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}
#endif

}  // namespace
