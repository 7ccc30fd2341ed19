// An operator's cycle end to end: releases published with veltrin-publish,
// served by nginx, and fetched by the real updater, which then starts the lobby.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "tests/support/nginx_server.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/publisher_fixture.h"
#include "tests/tools/updater_run.h"
#include "tools/publish/published_manifest.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kRunBound = std::chrono::seconds(120);
constexpr auto kLobbyBound = std::chrono::seconds(10);

class OperatorCycle : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "the updater needs an X display";
        // nginx's workers run as an unprivileged user when the tests run as root.
        ::chmod(m_root.Path().c_str(), 0755);
        fs::create_directories(Program());
        fs::create_directories(Server());
        InstallUpdater(Program());
    }

    std::string Release() const { return m_root / "release"; }
    std::string Server() const { return m_root / "www/download/Quilloupdate"; }
    std::string Program() const { return m_root / "program"; }

    void Put(const std::string& name, const std::string& content) {
        fs::create_directories(fs::path(Release() + "/" + name).parent_path());
        WriteFileBytes(Release() + "/" + name, content);
    }

    void Publish(const std::string& options = "") {
        const std::string command = std::string(VELTRIN_PUBLISH_BINARY) + options + " '" +
                                    Release() + "' '" + Server() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the updater to its end and waits for the lobby it starts.
    std::string UpdateAndStartLobby(const NginxServer& nginx) {
        fs::remove(Program() + "/" + kLobbyRecord);
        const auto status = RunUpdater(Program(), nginx.Origin(), kRunBound);
        EXPECT_TRUE(status.has_value()) << "the updater did not end";
        const auto deadline = std::chrono::steady_clock::now() + kLobbyBound;
        while (!PathExists(Program() + "/" + kLobbyRecord) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return PathExists(Program() + "/" + kLobbyRecord)
                   ? ReadFileBytes(Program() + "/" + kLobbyRecord)
                   : "<the lobby did not start>";
    }

    // name to content, for every file under folder except those in skip.
    static std::map<std::string, std::string> FilesIn(const std::string& folder,
                                                      const std::set<std::string>& skip) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().lexically_relative(folder).generic_string();
            if (!entry.is_directory() && !skip.contains(name))
                files[name] = ReadFileBytes(entry.path());
        }
        return files;
    }

    // The files fetched since the access log had mark lines, as served names.
    static std::set<std::string> FetchedSince(const NginxServer& nginx, size_t mark) {
        std::set<std::string> fetched;
        const auto requests = nginx.Requests();
        for (size_t i = mark; i < requests.size(); ++i) {
            const std::string& line = requests[i];
            EXPECT_TRUE(line.starts_with("200 ")) << line;
            const size_t at = line.find(kServedPath);
            if (at != std::string::npos) fetched.insert(line.substr(at + sizeof kServedPath - 1));
        }
        return fetched;
    }

    void PutFirstRelease() {
        Put(kLobby,
            "#!/bin/sh\n"
            "out=\"$0.args\"\n"
            "printf '[%s]\\n' \"$@\" > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out\"\n");
        Put("readme.txt", "Welcome to Quillo\n");
        Put("data/world.pak", CompressibleText(3 << 20));
        Put("data/maps/castle.dat", RandomBytes(300000, 1));
        Put("data/maps/forest.dat", RandomBytes(200000, 2));
        Put("lang/zh-CN/确定.ini", "[strings]\nok=确定\n");
        Put("Quillo Help/read me first.txt", CompressibleText(20000));
        Put("sounds/empty.wav", "");
    }

    // Publishes a release, signed or not, updates the program folder from it, then
    // does the same with a second release that changes, adds and removes files.
    void PublishTwoReleases(bool sign);

    TempFolder m_root;
};

// The operator's cycle once with unsigned releases and the stock updater, once
// with releases the publisher signs and an updater built to trust only their key.
TEST_F(OperatorCycle, TheSecondReleaseFetchesExactlyWhatChangedAndWasAdded) {
    for (const bool sign : {false, true}) {
        SCOPED_TRACE(sign ? "signed releases" : "unsigned releases");
        if (sign) {
            fs::remove_all(Program());
            fs::remove_all(Server());
            fs::remove_all(Release());
            fs::create_directories(Program());
            InstallUpdater(Program(), VELTRIN_SIGNED_BINARY);
        }
        PublishTwoReleases(sign);
    }
}

void OperatorCycle::PublishTwoReleases(bool sign) {
    const std::string publishOptions =
        sign ? std::string(" --sign-key ") + VELTRIN_TEST_RELEASE_KEY : "";
    PutFirstRelease();
    Publish(publishOptions);
    NginxServer nginx(m_root / "www");

    const std::string firstLobby = UpdateAndStartLobby(nginx);
    EXPECT_EQ(firstLobby.rfind("[ zelgame", 0), 0u) << firstLobby;
    EXPECT_EQ(FilesIn(Program(), kUpdaterOwnFiles), FilesIn(Release(), {}));

    Put("readme.txt", "Welcome to Quillo 2\n");
    Put("data/world.pak", CompressibleText(3 << 20) + "one more level\n");
    Put("data/maps/desert.dat", RandomBytes(100000, 3));
    Put("lang/fr/référence.ini", "[strings]\nok=d'accord\n");
    fs::remove(Release() + "/data/maps/forest.dat");
    Publish(publishOptions);
    const size_t mark = nginx.Requests().size();

    const std::string secondLobby = UpdateAndStartLobby(nginx);

    EXPECT_EQ(secondLobby, firstLobby);
    EXPECT_EQ(FilesIn(Program(), kUpdaterOwnFiles), FilesIn(Release(), {}));
    // Every payload by the address its hash names.
    const std::optional<PublishedManifest> served = ReadPublishedManifest(Server());
    ASSERT_TRUE(served);
    std::map<std::string, std::string> hashes;
    for (const PublishedItem& item : served->items) hashes[item.name] = item.sha256;
    std::set<std::string> fetched = {"update.xml"};
    for (const char* name :
         {"readme.txt", "data/world.pak.zlib", "data/maps/desert.dat", "lang/fr/référence.ini"})
        fetched.insert("by-hash/" + hashes.at(name));
    if (sign) fetched.insert("update.xml.minisig");
    EXPECT_EQ(FetchedSince(nginx, mark), fetched);
    EXPECT_FALSE(PathExists(Server() + "/data/maps/forest.dat"));
}

}  // namespace
