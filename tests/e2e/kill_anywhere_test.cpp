// An update killed at any moment (a crash, a power cut, a player's kill) leaves an
// installation that the next run finishes. After every kill the ledger parses,
// every file holds exactly its old or its new content, and the ledger never names
// the new version of a file that still holds the old one. A clean run then brings
// the folder to the release, and the run after it leaves nothing behind.
//
// VELTRIN_KILL_POINTS sets how many moments are tried (a few by default; the
// long run in scripts/fault-soak tries hundreds).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "session/xml_document.h"
#include "tests/e2e/installation.h"
#include "tests/platform/file_holder_process.h"

namespace {

using namespace std::chrono_literals;

struct ReleaseFile {
    std::optional<std::string> before;  // absent: added by the new release
    std::optional<std::string> after;   // absent: withdrawn by the new release
    bool compressed = false;
};

std::string Bytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

// Twenty files: changed, unchanged, added and withdrawn ones, plain and
// compressed, in nested folders, two of them large enough to be cut mid-write.
std::map<std::string, ReleaseFile> TwentyFiles() {
    std::map<std::string, ReleaseFile> files;
    files["bin/core.dll"] = {Bytes(300000, 'a'), Bytes(310000, 'A'), true};
    files["bin/plain.so"] = {Bytes(200000, 'b'), Bytes(190000, 'B')};
    files["data/big/level1.pak"] = {Bytes(4 << 20, 'c'), Bytes(4 << 20, 'C')};
    files["data/big/level2.pak"] = {Bytes(3 << 20, 'd'), Bytes(3 << 20, 'D'), true};
    files["data/old.dat"] = {Bytes(5000, 'e'), std::nullopt};
    files["data/new.dat"] = {std::nullopt, Bytes(6000, 'F'), true};
    files["data/地图/城堡 1.dat"] = {Bytes(3000, 'g'), Bytes(3100, 'G')};
    files["readme.txt"] = {"old readme\n", "new readme\n"};
    for (int i = 0; i < 12; ++i) {
        const std::string name =
            "data/sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
        const bool unchanged = i % 4 == 0;
        const std::string before = Bytes(20000 + 1000 * i, static_cast<char>('h' + i));
        files[name] = {before,
                       unchanged ? before : Bytes(21000 + 1000 * i, static_cast<char>('H' + i)),
                       i % 2 == 1};
    }
    return files;
}

std::string VersionOf(const std::optional<std::string>& content) {
    return content ? std::to_string(std::hash<std::string>{}(*content)) : std::string();
}

std::map<std::string, PublishedFile> Release(const std::map<std::string, ReleaseFile>& files,
                                             bool after) {
    std::map<std::string, PublishedFile> release;
    for (const auto& [name, file] : files) {
        const auto& content = after ? file.after : file.before;
        if (content) release[name] = {*content, VersionOf(content), file.compressed};
    }
    release["QuilloGameCenter.exe"] = {"", "lobby"};
    return release;
}

// The served name of a file, as the manifest and the ledger carry it.
std::string ServedName(const std::string& name, const ReleaseFile& file) {
    return file.compressed ? name + ".zlib" : name;
}

// The versions the ledger names, by served name; nothing when it does not parse.
std::optional<std::map<std::string, std::string>> LedgerVersions(const std::string& path) {
    XmlDocument ledger(path);
    if (!ledger.Load()) return std::nullopt;
    std::map<std::string, std::string> versions;
    const TiXmlElement* root = ledger.FirstChildElement();
    for (const TiXmlElement* item = root ? root->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        const char* name = item->Attribute("name");
        const char* version = item->Attribute("version");
        if (name && version) versions[name] = version;
    }
    return versions;
}

std::optional<std::string> Content(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return ReadFileBytes(path);
}

std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".del") || name == "updateserver.xml") found.push_back(name);
    }
    return found;
}

int KillPoints() {
    const char* text = std::getenv("VELTRIN_KILL_POINTS");
    const int points = text ? std::atoi(text) : 0;
    return points > 0 ? points : 6;
}

class KillAnywhere : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    }

    // The installation of the old release, as a finished run leaves it.
    void InstallOldRelease(Installation& installation) {
        const std::string ledger = installation.Publish(Release(m_files, false));
        for (const auto& [name, file] : m_files) {
            if (!file.before) continue;
            std::filesystem::create_directories(
                std::filesystem::path(installation.ProgramFile(name)).parent_path());
            WriteFileBytes(installation.ProgramFile(name), *file.before);
        }
        installation.AddLobby();
        WriteFileBytes(installation.ProgramFile("update.xml"), ledger);
    }

    // What a kill may leave: each file old or new, never torn, and a ledger that
    // names no new version ahead of its content.
    void ExpectOldOrNew(const Installation& installation, const std::string& moment) {
        const auto versions = LedgerVersions(installation.ProgramFile("update.xml"));
        ASSERT_TRUE(versions) << moment << ": the ledger does not parse";
        for (const auto& [name, file] : m_files) {
            const auto content = Content(installation.ProgramFile(name));
            const bool old = content == file.before;
            const bool current = content == file.after;
            EXPECT_TRUE(old || current) << moment << ": " << name << " is torn or lost";
            auto recorded = versions->find(ServedName(name, file));
            if (file.after && file.before != file.after && recorded != versions->end() &&
                recorded->second == VersionOf(file.after)) {
                EXPECT_TRUE(current) << moment << ": the ledger names the new " << name
                                     << " while the folder holds the old one";
            }
        }
    }

    void ExpectRelease(const Installation& installation, const std::string& manifest,
                       const std::string& moment) {
        for (const auto& [name, file] : m_files)
            EXPECT_EQ(Content(installation.ProgramFile(name)), file.after)
                << moment << ": " << name;
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest) << moment;
    }

    // The name of a file whose new content lies whole in its temporary file
    // beside it, if one does.
    std::optional<std::string> FinishedTemporary(const Installation& installation) const {
        for (const auto& [name, file] : m_files) {
            if (!file.after || file.before == file.after) continue;
            const std::filesystem::path target = installation.ProgramFile(name);
            std::error_code error;
            for (const auto& entry :
                 std::filesystem::directory_iterator(target.parent_path(), error)) {
                const std::string entryName = entry.path().filename().string();
                if (entryName.starts_with(target.filename().string() + ".") &&
                    entryName.ends_with(".del") && entry.file_size(error) == file.after->size())
                    return name;
            }
        }
        return std::nullopt;
    }

    std::map<std::string, ReleaseFile> m_files = TwentyFiles();
};

TEST_F(KillAnywhere, EveryKillLeavesOldOrNewFilesAndTheNextRunConverges) {
    const int points = KillPoints();
    for (int point = 0; point < points; ++point) {
        Installation installation;
        InstallOldRelease(installation);
        // Another program has one of the files open, as a running game would.
        FileHolder holder("open", installation.ProgramFile("bin/plain.so"));
        const std::string manifest = installation.Publish(Release(m_files, true));

        // The moments spread over the run: after each request in turn, and at
        // different distances behind it, up to past the longest a group of
        // finished files waits, so that kills land while several files are in
        // flight and while a group waits to be put in place.
        const size_t afterRequests = 1 + static_cast<size_t>(point) % (m_files.size() + 1);
        const auto delay = std::chrono::microseconds((point * 104729) % 300000);
        const std::string moment = "kill point " + std::to_string(point) + " (after request " +
                                   std::to_string(afterRequests) + " + " +
                                   std::to_string(delay.count()) + " us)";
        {
            UpdaterProcess updater(installation);
            if (installation.server.WaitForRequests(afterRequests, 30s)) {
                std::this_thread::sleep_for(delay);
                updater.Kill();
            }
        }
        ExpectOldOrNew(installation, moment);

        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(updater.WaitForExit(60s)) << moment << ": the clean run did not end";
        }
        ASSERT_TRUE(installation.WaitForLobbyArguments(30s)) << moment;
        ExpectRelease(installation, manifest, moment);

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
            waiting = FinishedTemporary(installation);
            if (!waiting) std::this_thread::sleep_for(1ms);
        }
        updater.Kill();
    }
    ASSERT_TRUE(waiting) << "no finished file was seen waiting for its group";
    ExpectOldOrNew(installation, "killed while " + *waiting + " waited");

    installation.server.Route("/download/Quilloupdate/" + stalled,
                              {testsupport::CannedReply{.body = *m_files.at(stalled).after}});
    {
        UpdaterProcess updater(installation);
        ASSERT_TRUE(updater.WaitForExit(60s)) << "the clean run did not end";
    }
    ASSERT_TRUE(installation.WaitForLobbyArguments(30s));
    ExpectRelease(installation, manifest, "after the kill mid-group");
}

}  // namespace
