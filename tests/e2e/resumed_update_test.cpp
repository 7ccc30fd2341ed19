// A long download cut short by a killed updater is gone on from by the next
// run: a 64 MiB plain file by a range from where its kept bytes end, a 64 MiB
// chunked .zlib file by the chunks its kept content holds. Killed at about
// half, the next run fetches at most 55 % of the payload (counted by the
// server) and installs the exact file. A new release of the file in between
// starts it over, never a mix; a release that withdraws it deletes what was
// kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "release/file_suffixes.h"
#include "tests/e2e/installation.h"
#include "tests/support/nginx_server.h"
#include "tools/publish/publisher.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kSize = 64 << 20;
constexpr char kFile[] = "data/world.pak";
// The first run's link: slow enough to be killed at about half, fast enough
// that a run takes seconds. Where the next run's bytes are counted, slower: a
// kill loses what arrived since the last record, a fraction of a second's worth
// of the link, which a loaded machine stretches.
constexpr char kSlowLink[] = "limit_rate 4m;";
constexpr char kFasterLink[] = "limit_rate 16m;";

std::string Content(unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(kSize, '\0');
    for (size_t i = 0; i < kSize; i += 8) {
        const uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

// The size of the file at path; 0 while there is none.
uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

enum class Between { Nothing, NewRelease, Withdrawn };

struct Case {
    const char* name;
    bool chunked;
    Between between;
};

class ResumedUpdate : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
        installation.AddLobby();
    }

    // Publishes the release with the file (when given) and the lobby.
    void Publish(const std::optional<std::string>& content) {
        std::filesystem::remove_all(m_release.Path());
        std::filesystem::create_directories(m_release / "data");
        WriteFileBytes(m_release / "QuilloGameCenter.exe",
                       ReadFileBytes(installation.ProgramFile("QuilloGameCenter.exe")));
        WriteFileBytes(m_release / "data/other.txt", "another file");
        if (content) WriteFileBytes(m_release / kFile, *content);
        const bool chunked = GetParam().chunked;
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunPublisher(
                      {"--delta-above", chunked ? "8M" : "0", "--compress",
                       chunked ? "always" : "never", m_release.Path(), installation.ServerFile("")},
                      {out, err, false}),
                  kPublished)
            << err.str();
    }

    std::string Payload() const {
        return installation.ServerFile(GetParam().chunked ? std::string(kFile) + ".zlib" : kFile);
    }

    std::string Kept(std::string_view suffix) const {
        return installation.ProgramFile(kFile) + std::string(suffix);
    }

    // nginx serving the release folder, with what else its server block needs.
    NginxServer Serve(const std::string& config = "") {
        return NginxServer(installation.ServerFile(""), std::nullopt,
                           "location /download/Quilloupdate/ { alias " +
                               installation.ServerFile("") + "; " + config + " }");
    }

    Installation installation;

private:
    TempFolder m_release;
};

TEST_P(ResumedUpdate, TheNextRunGoesOnFromAboutHalf) {
    const Case& c = GetParam();
    const std::string content = Content(1);
    Publish(content);
    const uint64_t payloadSize = std::filesystem::file_size(Payload());

    {
        NginxServer slow = Serve(c.between == Between::Nothing ? kSlowLink : kFasterLink);
        installation.updateOrigin = slow.Origin();
        UpdaterProcess updater(installation);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && updater.Running() &&
               SizeOf(Kept(kPartialContentSuffix)) < kSize / 2)
            std::this_thread::sleep_for(2ms);
        updater.Kill();
        ASSERT_TRUE(updater.WaitForExit(10s));
    }
    ASSERT_TRUE(PathExists(Kept(kPartialContentSuffix))) << "nothing was kept";
    ASSERT_TRUE(PathExists(Kept(kPartialRecordSuffix))) << "the kept content has no record";
    EXPECT_FALSE(PathExists(installation.ProgramFile(kFile))) << "installed before it was whole";

    std::string expected = content;
    if (c.between == Between::NewRelease) {
        expected = Content(2);
        Publish(expected);
    } else if (c.between == Between::Withdrawn) {
        Publish(std::nullopt);
    }
    NginxServer fast = Serve();
    installation.updateOrigin = fast.Origin();
    {
        UpdaterProcess updater(installation);
        ASSERT_TRUE(updater.WaitForExit(120s)) << "the second run did not end";
    }
    ASSERT_TRUE(installation.WaitForLobbyArguments(30s)) << "the lobby was not started";
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")),
              ReadFileBytes(installation.ServerFile("update.xml")));
    EXPECT_FALSE(PathExists(Kept(kPartialContentSuffix)));
    EXPECT_FALSE(PathExists(Kept(kPartialRecordSuffix)));
    const uint64_t sent = fast.BodyBytesSent();
    switch (c.between) {
        case Between::Nothing:
            EXPECT_TRUE(ReadFileBytes(installation.ProgramFile(kFile)) == content);
            EXPECT_LE(sent, payloadSize * 55 / 100) << "of " << payloadSize;
            break;
        case Between::NewRelease:
            EXPECT_TRUE(ReadFileBytes(installation.ProgramFile(kFile)) == expected)
                << "not the new release's file";
            EXPECT_GE(sent, std::filesystem::file_size(Payload())) << "it was not started over";
            break;
        case Between::Withdrawn:
            EXPECT_FALSE(PathExists(installation.ProgramFile(kFile)));
            EXPECT_LT(sent, 1u << 20);
            break;
    }
    // The support log tells how the file came.
    const std::string log = ReadFileBytes(installation.ProgramFile("veltrin.log"));
    if (c.between == Between::Nothing) {
        EXPECT_NE(log.find("via=resumed"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Kills, ResumedUpdate,
                         testing::Values(Case{"Plain", false, Between::Nothing},
                                         Case{"Chunked", true, Between::Nothing},
                                         Case{"PlainChangedBetween", false, Between::NewRelease},
                                         Case{"ChunkedChangedBetween", true, Between::NewRelease},
                                         Case{"PlainWithdrawnBetween", false, Between::Withdrawn},
                                         Case{"ChunkedWithdrawnBetween", true, Between::Withdrawn}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
