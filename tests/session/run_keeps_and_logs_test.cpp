// What a run does with the downloads earlier runs kept, and what it tells its
// support log: a kept download goes on only for an item fetched under the same
// name and version; the log names the manifest, each file with what became of
// it and why, every message the player saw, and the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "release/bookkeeping_files.h"
#include "session/kept_partials.h"
#include "session/partial_record.h"
#include "session/support_log.h"
#include "tests/session/session_fixture.h"

namespace {

std::string Manifest(const std::string& items, const std::string& rootAttributes = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\"" + rootAttributes +
           ">\n" + items + "</root>\n";
}

std::string Item(const std::string& name, uint64_t size, const std::string& version) {
    return "<item name=\"" + name + "\" size=\"" + std::to_string(size) + "\" version=\"" +
           version + "\"/>\n";
}

void KeepDownload(const SessionFixture& session, const std::string& name,
                  const std::string& version) {
    const std::string target = session.program / name;
    WriteFileBytes(PartialContentPath(target), "kept bytes");
    PartialRecord record;
    record.name = name;
    record.version = version;
    record.url = session.FileUrl(name);
    record.etag = "\"e\"";
    record.durable = 10;
    EXPECT_FALSE(record.Save(PartialRecordPath(target)));
}

bool KeptDownloadOf(const SessionFixture& session, const std::string& name) {
    return PathExists(PartialContentPath(session.program / name)) &&
           PathExists(PartialRecordPath(session.program / name));
}

std::vector<std::string> LogLines(const SessionFixture& session) {
    std::vector<std::string> lines;
    std::istringstream log(ReadFileBytes(session.program / std::string(kSupportLogName)));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

// The line's event, after its time stamp and process id.
std::string EventOf(const std::string& line) {
    const size_t start = line.find("] ") + 2;
    return line.substr(start, line.find(' ', start) - start);
}

bool Holds(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
}

constexpr uint64_t kLarge = kKeptDownloadSize;

TEST(KeptDownloads, GoOnOnlyForAnItemFetchedUnderTheSameNameAndVersion) {
    SessionFixture session;
    WriteFileBytes(session.program / "update.xml",
                   Manifest(Item("same.pak", kLarge, "1") + Item("changed.pak", kLarge, "1") +
                            Item("withdrawn.pak", kLarge, "1") + Item("current.pak", kLarge, "2") +
                            Item("small.pak", 100, "1")));
    WriteFileBytes(session.program / "current.pak", "installed");
    KeepDownload(session, "same.pak", "2");
    KeepDownload(session, "changed.pak", "2");
    KeepDownload(session, "withdrawn.pak", "2");
    KeepDownload(session, "current.pak", "2");
    KeepDownload(session, "small.pak", "2");
    session.Serve("update.xml",
                  Manifest(Item("same.pak", kLarge, "2") + Item("changed.pak", kLarge, "3") +
                           Item("current.pak", kLarge, "2") + Item("small.pak", 100, "2")));

    session.run->Start();
    ASSERT_TRUE(session.fetcher.AnswerNext(*session.run));  // the manifest

    EXPECT_TRUE(KeptDownloadOf(session, "same.pak"));
    for (const char* gone : {"changed.pak", "withdrawn.pak", "current.pak", "small.pak"}) {
        EXPECT_FALSE(PathExists(PartialContentPath(session.program / gone))) << gone;
        EXPECT_FALSE(PathExists(PartialRecordPath(session.program / gone))) << gone;
    }

    // Installed, the file leaves no kept download behind.
    session.Serve("same.pak", "new content");
    session.Serve("changed.pak", "new content");
    session.Serve("small.pak", "new content");
    session.AnswerAll();
    EXPECT_EQ(ReadFileBytes(session.program / "same.pak"), "new content");
    EXPECT_FALSE(KeptDownloadOf(session, "same.pak"));
    EXPECT_FALSE(PathExists(PartialContentPath(session.program / "same.pak")));
}

// Without a manifest the run cannot tell what is wanted: it deletes nothing
// kept, for the next run to decide.
TEST(KeptDownloads, StayWhenTheManifestCannotBeHad) {
    SessionFixture session;
    KeepDownload(session, "same.pak", "2");
    session.RunToEnd();
    EXPECT_TRUE(KeptDownloadOf(session, "same.pak"));
}

TEST(SupportLog, TellsTheManifestEachFileTheMessagesAndTheEnd) {
    SessionFixture session;
    WriteFileBytes(session.program / "update.xml",
                   Manifest(Item("old.dat", 3, "1") + Item("kept.dat", 3, "1")));
    WriteFileBytes(session.program / "kept.dat", "old");
    session.Serve("update.xml", Manifest(Item("new.dat", 3, "1") + Item("data/地图 1.dat", 3, "1") +
                                             Item("missing.dat", 3, "1") + Item("kept.dat", 3, "1"),
                                         " serial=\"12\""));
    session.Serve("new.dat", "new");
    session.Serve("data/地图 1.dat", "map");
    session.RunToEnd();
    // Without a lobby to start the run stops; the player closes the window.
    session.run->OnCancel();

    std::vector<std::string> events;
    for (const std::string& line : LogLines(session)) events.push_back(EventOf(line));
    const std::vector<std::string> lines = LogLines(session);
    ASSERT_EQ(events.size(), 7u) << ReadFileBytes(session.program / "veltrin.log");
    EXPECT_EQ(events[0], "start");
    EXPECT_TRUE(Holds(lines[0], " version=")) << lines[0];
    EXPECT_TRUE(Holds(lines[0], " system=")) << lines[0];
    EXPECT_EQ(events[1], "manifest");
    for (const char* field :
         {" origin=", " result=accepted", " serial=12", " fetch=3", " withdraw=1"})
        EXPECT_TRUE(Holds(lines[1], field)) << field << " in " << lines[1];
    // The files in the order they ended: the missing one first, then as installed.
    EXPECT_EQ(events[2], "file");
    EXPECT_TRUE(Holds(lines[2], "name=missing.dat ")) << lines[2];
    EXPECT_TRUE(Holds(lines[2], " result=skipped")) << lines[2];
    EXPECT_EQ(events[3], "file");
    EXPECT_EQ(events[4], "file");
    const std::string installed = lines[3] + "\n" + lines[4];
    EXPECT_TRUE(Holds(installed, "name=\"data/地图 1.dat\" ")) << installed;
    EXPECT_TRUE(Holds(installed, "name=new.dat ")) << installed;
    EXPECT_TRUE(Holds(lines[3], " via=whole") && Holds(lines[3], " result=installed")) << lines[3];
    EXPECT_EQ(events[5], "message");
    EXPECT_TRUE(Holds(lines[5], "text=")) << lines[5];
    EXPECT_EQ(events[6], "end");
    EXPECT_TRUE(Holds(lines[6], " outcome=stopped")) << lines[6];
    EXPECT_TRUE(Holds(lines[6], " seconds=")) << lines[6];
}

// Every run adds its lines, and the log turns over: a thousand runs that each
// fail twenty files leave its two halves under 2 MiB, every line whole.
TEST(SupportLog, AThousandRunsKeepItUnderTwoMebibytes) {
    SessionFixture session;
    std::string items;
    for (int i = 0; i < 20; ++i) items += Item("data/file" + std::to_string(i) + ".bin", 5, "1");
    const std::string manifest = Manifest(items);
    for (int run = 0; run < 1000; ++run) {
        session.NextRun();
        session.Serve("update.xml", manifest);
        session.RunToEnd();
    }
    const std::string log = ReadFileBytes(session.program / std::string(kSupportLogName));
    const std::string older = ReadFileBytes(session.program / std::string(kOlderSupportLogName));
    EXPECT_LE(log.size(), SupportLog::kRotateAt);
    EXPECT_LE(older.size(), SupportLog::kRotateAt);
    EXPECT_GT(older.size(), SupportLog::kRotateAt * 9 / 10) << "the log never turned over";
    for (const std::string* half : {&log, &older}) {
        EXPECT_EQ(half->back(), '\n');
        std::istringstream lines(*half);
        for (std::string line; std::getline(lines, line);) {
            ASSERT_TRUE(line.size() > 30 && line[4] == '-' && line[10] == 'T' && line[23] == 'Z')
                << line;
        }
    }
}

TEST(SupportLog, WritesOneLineOfQuotedFieldsWithoutSecrets) {
    const auto time = std::chrono::sys_days{std::chrono::year{2024} / 5 / 24} +
                      std::chrono::hours(9) + std::chrono::minutes(12) + std::chrono::seconds(1) +
                      std::chrono::milliseconds(23);
    EXPECT_EQ(SupportLog::Line(time, 4242, "file",
                               {{"name", "data/地图 1.pak"},
                                {"plain", "200"},
                                {"empty", ""},
                                {"quoted", "say \"hi\"\\ a=b"},
                                {"control", "line\nbreak\ttab\x01"}}),
              "2024-05-24T09:12:01.023Z [4242] file name=\"data/地图 1.pak\" plain=200 "
              "empty=\"\" quoted=\"say \\\"hi\\\"\\\\ a=b\" "
              "control=\"line\\nbreak\\ttab\\x01\"\n");

    struct Case {
        const char* url;
        const char* address;
        const char* origin;
    } cases[] = {
        {"http://updates.example:8080/download/Quilloupdate/update.xml",
         "http://updates.example:8080/download/Quilloupdate/update.xml",
         "http://updates.example:8080"},
        {"https://alice:s3cr%40t@updates.example/a.dat", "https://updates.example/a.dat",
         "https://updates.example"},
        {"http://token@updates.example/a.dat?key=secret#part", "http://updates.example/a.dat",
         "http://updates.example"},
        {"http://updates.example/by@name.dat", "http://updates.example/by@name.dat",
         "http://updates.example"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressForLog(c.url), c.address) << c.url;
        EXPECT_EQ(OriginForLog(c.url), c.origin) << c.url;
    }
}

}  // namespace
