// Files of 4 GiB and more: the manifest takes their size, but the compressed
// payload's 4-byte header cannot, so they are always served as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/tools/publisher_fixture.h"
#include "tools/publish/publish_plan.h"
#include "tools/publish/publisher.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";
constexpr uint64_t kOverFourGiB = (uint64_t{1} << 32) + 1;

// A file of that length that takes no room: all of it one hole.
void PutSparse(const std::string& path, uint64_t length) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0) << path;
    ::close(fd);
}

class LargeFile : public PublisherFixture, public testing::Test {};

// Reads 4 GiB twice (its version, then its payload with its hash): this test
// takes tens of seconds.
TEST_F(LargeFile, IsPublishedPlainWithItsFullSizeEvenWhenCompressionIsAskedFor) {
    Put(kLobby, "#!/bin/sh\n");
    PutSparse(ReleaseFile("video/intro.bin"), kOverFourGiB);

    const PublisherRun run = Publish({"--compress", "always", "--jobs", "1"});

    ASSERT_EQ(run.status, kPublished) << run.err;
    const auto items = ListedItems(Server());
    ASSERT_EQ(items.count("video/intro.bin"), 1u) << run.out;
    EXPECT_EQ(items.at("video/intro.bin").size, kOverFourGiB);
    EXPECT_EQ(fs::file_size(ServerFile("video/intro.bin")), kOverFourGiB);
    EXPECT_FALSE(PathExists(ServerFile("video/intro.bin.zlib")));
    EXPECT_EQ(items.count("QuilloGameCenter.exe.zlib"), 1u) << "smaller files are compressed";
}

// Without hashing 4 GiB: the served plain payload of such a file is the form
// --compress always asks for, so a later publish keeps it.
TEST_F(LargeFile, ItsPlainPayloadSuitsEveryCompressionMode) {
    PutSparse(ServerFile("video/intro.bin"), kOverFourGiB);
    const std::vector<::ReleaseFile> files = {
        {"video/intro.bin", ReleaseFile("video/intro.bin"), kOverFourGiB}};
    const std::vector<PublishedItem> previous = {
        {"video/intro.bin", kOverFourGiB, "0123456789abcdef0123456789abcdef", ""}};
    for (CompressionMode mode :
         {CompressionMode::Always, CompressionMode::Auto, CompressionMode::Never}) {
        const PublishPlan plan =
            PlanPublish(files, {previous[0].version}, previous, Server(), mode, 0);
        ASSERT_EQ(plan.files.size(), 1u);
        EXPECT_EQ(plan.files[0].change, Change::Unchanged) << static_cast<int>(mode);
    }
}

}  // namespace
