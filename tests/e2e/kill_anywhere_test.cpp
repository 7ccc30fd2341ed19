// An update killed at any moment (a crash, a power cut, a player's kill) leaves an
// installation that the next run finishes. After every kill the ledger parses,
// every file holds exactly its old or its new content, and the ledger never names
// the new version of a file that still holds the old one. A clean run then brings
// the folder to the release, and the run after it leaves nothing behind.
//
// VELTRIN_KILL_POINTS sets how many moments are tried (a few by default; the
// long run in scripts/fault-soak tries hundreds). Every other moment meets a
// release whose payloads are fetched by their hashes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "release/file_suffixes.h"
#include "session/partial_record.h"
#include "session/xml_document.h"
#include "tests/e2e/installation.h"
#include "tests/e2e/interrupted_update.h"
#include "tests/platform/file_holder_process.h"
#include "tests/support/nginx_server.h"
#include "tools/publish/publisher.h"

namespace {

using namespace std::chrono_literals;

class KillAnywhere : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    }

    void InstallOldRelease(Installation& installation) {
        ::InstallOldRelease(installation, m_files);
        installation.AddLobby();
    }

    ReleaseChange m_files = TwentyFiles();
};

TEST_F(KillAnywhere, EveryKillLeavesOldOrNewFilesAndTheNextRunConverges) {
    const int points = KillPoints(6);
    for (int point = 0; point < points; ++point) {
        Installation installation;
        InstallOldRelease(installation);
        // Another program has one of the files open, as a running game would.
        FileHolder holder("open", installation.ProgramFile("bin/plain.so"));
        const bool byHash = point % 2 == 1;
        const std::string manifest = installation.Publish(
            Release(m_files, true), "", byHash ? ItemHashes::ServedByHash : ItemHashes::Omitted);

        const KillMoment kill = KillMomentOf(point, points, m_files.size() + 1);
        const std::string moment = kill.label + (byHash ? ", by hash" : ", by name");
        {
            UpdaterProcess updater(installation);
            if (installation.server.WaitForRequests(kill.afterRequests, 30s)) {
                std::this_thread::sleep_for(kill.delay);
                updater.Kill();
            }
        }
        ExpectOldOrNew(installation, m_files, moment);

        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(updater.WaitForExit(60s)) << moment << ": the clean run did not end";
        }
        ASSERT_TRUE(installation.WaitForLobbyArguments(30s)) << moment;
        ExpectRelease(installation, m_files, manifest, moment);

        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(updater.WaitForExit(60s)) << moment;
        }
        EXPECT_EQ(Leftovers(installation.ProgramFolder()), std::vector<std::string>{}) << moment;
        if (HasFailure()) break;
    }
}

// The kill lands while finished files wait in their group: a large file stalls,
// so the run is still going, and the kill comes as soon as a small file's new
// content lies whole beside it, not yet renamed. The files stay old or new, the
// ledger names nothing ahead of its file, and the next run converges.
TEST_F(KillAnywhere, AKillWhileFinishedFilesWaitInTheirGroupLosesOnlyThatGroup) {
    Installation installation;
    InstallOldRelease(installation);
    const std::string manifest = installation.Publish(Release(m_files, true));
    const std::string stalled = "data/big/level1.pak";
    testsupport::CannedReply stalling{.body = *m_files.at(stalled).after};
    stalling.stallAfter = 4096;
    installation.server.Route("/download/Quilloupdate/" + stalled, {stalling});

    std::optional<std::string> waiting;
    {
        UpdaterProcess updater(installation);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!waiting && std::chrono::steady_clock::now() < deadline && updater.Running()) {
            waiting = FinishedTemporary(installation, m_files);
            if (!waiting) std::this_thread::sleep_for(1ms);
        }
        updater.Kill();
    }
    ASSERT_TRUE(waiting) << "no finished file was seen waiting for its group";
    ExpectOldOrNew(installation, m_files, "killed while " + *waiting + " waited");

    installation.server.Route("/download/Quilloupdate/" + stalled,
                              {testsupport::CannedReply{.body = *m_files.at(stalled).after}});
    {
        UpdaterProcess updater(installation);
        ASSERT_TRUE(updater.WaitForExit(60s)) << "the clean run did not end";
    }
    ASSERT_TRUE(installation.WaitForLobbyArguments(30s));
    ExpectRelease(installation, m_files, manifest, "after the kill mid-group");
}

// Bytes that do not compress, then words that do: a payload of about two
// thirds of its content.
std::string RandomContent(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string content(size, '\0');
    for (char& byte : content) byte = static_cast<char>(generator());
    return content;
}

std::string LargeContent(size_t size, unsigned seed) {
    static const char* const kWords[] = {"castle ", "dragon ", "level ", "quest ", "gold ", "\n"};
    std::mt19937 generator(seed);
    std::string content(size / 2, '\0');
    for (char& byte : content) byte = static_cast<char>(generator());
    while (content.size() < size) content += kWords[generator() % std::size(kWords)];
    content.resize(size);
    return content;
}

// The size of the file at path; 0 while there is none.
uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The version a manifest or ledger names for the item served as name, if any.
std::optional<std::string> VersionIn(const std::string& path, const std::string& name) {
    XmlDocument document(path);
    if (!document.Load()) return std::nullopt;
    const TiXmlElement* root = document.FirstChildElement();
    for (const TiXmlElement* item = root ? root->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement())
        if (item->Attribute("name") && item->Attribute("name") == name &&
            item->Attribute("version"))
            return std::string(item->Attribute("version"));
    return std::nullopt;
}

// Kills while two large files download through a slow link, each kill going on
// from what the one before kept: a plain one by a range, a chunked one by the
// chunks its kept content holds, whose kept bytes a disk damages in between.
// After every kill a file is absent or whole, never kept content in its place,
// and the ledger names no version ahead of its file; a clean run then installs
// the release exactly.
TEST_F(KillAnywhere, KillsDuringLargeDownloadsNeverInstallKeptContentUnchecked) {
    Installation installation;
    installation.AddLobby();
    const std::map<std::string, std::string> files = {
        {"data/big.pak", RandomContent(10 << 20, 1)},
        {"data/packed.pak", LargeContent(16 << 20, 3)},
        {"readme.txt", "a small file"},
    };
    {
        TempFolder release;
        std::filesystem::create_directories(release / "data");
        WriteFileBytes(release / "QuilloGameCenter.exe",
                       ReadFileBytes(installation.ProgramFile("QuilloGameCenter.exe")));
        for (const auto& [name, content] : files) WriteFileBytes(release / name, content);
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunPublisher({"--delta-above", "12M", "--compress", "auto", release.Path(),
                                installation.ServerFile("")},
                               {out, err, false}),
                  kPublished)
            << err.str();
    }
    // A chunked compressed payload, and a plain one without an index.
    ASSERT_TRUE(PathExists(installation.ServerFile("data/packed.pak.zlib.chunks")));
    ASSERT_TRUE(PathExists(installation.ServerFile("data/big.pak")));
    ASSERT_FALSE(PathExists(installation.ServerFile("data/big.pak.zlib.chunks")));
    const auto served = [&](const std::string& name) {
        return PathExists(installation.ServerFile(name)) ? name : name + ".zlib";
    };
    const std::string alias =
        "location /download/Quilloupdate/ { alias " + installation.ServerFile("") + "; ";
    const std::string packedKept = installation.ProgramFile("data/packed.pak");
    bool damaged = false;
    for (int round = 0; round < KillPoints(4); ++round) {
        const std::string moment = "kill " + std::to_string(round);
        {
            NginxServer slow(installation.ServerFile(""), std::nullopt, alias + "limit_rate 4m; }");
            installation.updateOrigin = slow.Origin();
            const auto kept = [&] {
                return SizeOf(PartialContentPath(packedKept)) +
                       SizeOf(PartialContentPath(installation.ProgramFile("data/big.pak")));
            };
            const uint64_t before = kept();
            UpdaterProcess updater(installation);
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            // A little further each time, at a different moment of the transfer.
            while (std::chrono::steady_clock::now() < deadline && updater.Running() &&
                   kept() < before + (uint64_t{2} << 20) + (uint64_t(round) << 19))
                std::this_thread::sleep_for(1ms);
            updater.Kill();
            ASSERT_TRUE(updater.WaitForExit(10s)) << moment;
        }
        for (const auto& [name, content] : files) {
            const std::string path = installation.ProgramFile(name);
            if (PathExists(path)) {
                EXPECT_TRUE(ReadFileBytes(path) == content) << moment << ": " << name << " is torn";
            } else {
                const std::optional<std::string> recorded =
                    VersionIn(installation.ProgramFile("update.xml"), served(name));
                EXPECT_FALSE(recorded &&
                             recorded ==
                                 VersionIn(installation.ServerFile("update.xml"), served(name)))
                    << moment << ": the ledger names " << name << " ahead of its file";
            }
        }
        // A disk that damaged a byte of the chunked file's kept content: the
        // chunk that holds it must come again.
        const std::optional<PartialRecord> record =
            PartialRecord::Load(PartialRecordPath(packedKept));
        if (!damaged && record && record->durable > (1 << 20)) {
            std::string kept = ReadFileBytes(PartialContentPath(packedKept));
            kept[record->durable / 2] ^= 0x20;
            WriteFileBytes(PartialContentPath(packedKept), kept);
            damaged = true;
        }
    }
    EXPECT_TRUE(damaged) << "no kept content of the chunked file to damage";

    NginxServer fast(installation.ServerFile(""), std::nullopt, alias + "}");
    installation.updateOrigin = fast.Origin();
    {
        UpdaterProcess updater(installation);
        ASSERT_TRUE(updater.WaitForExit(60s)) << "the clean run did not end";
    }
    ASSERT_TRUE(installation.WaitForLobbyArguments(30s));
    for (const auto& [name, content] : files)
        EXPECT_TRUE(ReadFileBytes(installation.ProgramFile(name)) == content) << name;
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")),
              ReadFileBytes(installation.ServerFile("update.xml")));
    EXPECT_EQ(Leftovers(installation.ProgramFolder()), std::vector<std::string>{});
}

}  // namespace
