// Publishers that meet in one server folder: one at a time, and every release
// whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/folder_lock.h"
#include "tests/tools/publisher_fixture.h"
#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher.h"
#include "tools/publish/publisher_own_files.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr char kLobby[] = "QuilloGameCenter.exe";

class ServerFolderLock : public PublisherFixture, public testing::Test {};

TEST_F(ServerFolderLock, APublishWhileAnotherHoldsTheFolderIsRefusedAndWritesNothing) {
    Put(kLobby, "#!/bin/sh\n");
    Put("readme.txt", "first");
    ASSERT_EQ(Publish().status, kPublished);
    Put("readme.txt", "second");
    const auto before = ServerFiles();
    {
        auto held = platform::FolderLock::Acquire(Server(), kLockFileName, 0ms);
        ASSERT_TRUE(held) << held.error().message();
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
            const PublisherRun run = Publish(options);
            EXPECT_EQ(run.status, kRefused) << run.err;
            EXPECT_NE(run.err.find("refused " + Server() + ": another veltrin-publish"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(ServerFiles(), before);
        }
    }
    const PublisherRun after = Publish();
    ASSERT_EQ(after.status, kPublished) << after.err;
    EXPECT_EQ(ReadPublishedManifest(Server())->serial, 2u);
}

// Two releases that share no changed file, published at once: the one that
// finishes second must not delete what the first put in place, nor take its
// serial.
TEST_F(ServerFolderLock, TwoPublishesAtOnceLeaveOneWholeReleaseWithItsOwnSerial) {
    const std::string releases[] = {Release() + "-a", Release() + "-b"};
    for (const std::string& release : releases) {
        fs::create_directories(release);
        WriteFileBytes(release + "/" + kLobby, "#!/bin/sh\n");
        WriteFileBytes(release + "/only-in-" + release.substr(release.size() - 1) + ".dat",
                       RandomBytes(2 << 20, static_cast<unsigned>(release.back())));
    }
    int statuses[2] = {-1, -1};
    std::string errors[2];
    std::thread publishers[2];
    for (int i = 0; i < 2; ++i)
        publishers[i] = std::thread([&, i] {
            std::ostringstream out, err;
            statuses[i] = RunPublisher({releases[i], Server()}, {out, err, false});
            errors[i] = err.str();
        });
    for (std::thread& publisher : publishers) publisher.join();

    int published = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(statuses[i] == kPublished || statuses[i] == kRefused) << errors[i];
        published += statuses[i] == kPublished;
    }
    ASSERT_GE(published, 1);
    const auto served = ReadPublishedManifest(Server());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->serial, static_cast<uint64_t>(published)) << "each publish its own serial";
    for (const PublishedItem& item : served->items) {
        ASSERT_TRUE(PathExists(ServerFile(item.name))) << item.name;
        EXPECT_EQ(fs::file_size(ServerFile(item.name)), item.size) << item.name;
    }
}

}  // namespace
