// The real program with two origins, the first of which is down or failing: the
// player waits seconds rather than a minute, sees no message, and gets the whole
// release from the second.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/e2e/installation.h"
#include "tests/support/unreachable_origin.h"

namespace {

using namespace std::chrono_literals;

// The program's start and a release of a few files take about a second; an
// origin that is down costs its quick connect time-out (5 s) at most. Without
// the next origin the run would end with a message, and a first origin given
// the lone origin's patience would cost a minute.
constexpr auto kFewSeconds = 15s;

const std::map<std::string, PublishedFile> kRelease = {
    {"readme.txt", {"Welcome to Quillo\n", "1"}},
    {"data/world.pak", {std::string(200000, 'w'), "2", true}},
    {"data/地图/城堡.dat", {std::string(30000, 'c'), "3"}},
};

// The first origin of a case: it lives as long as the object.
struct FirstOrigin {
    std::shared_ptr<void> holder;
    std::string origin;
    // Whether it was asked for the manifest, where it can tell.
    std::function<bool()> asked;
};

struct OriginCase {
    const char* label;
    std::function<FirstOrigin()> make;
};

FirstOrigin Down(UnreachableOrigin::Kind kind) {
    auto down = std::make_shared<UnreachableOrigin>(kind);
    return {down, down->Origin(), nullptr};
}

const OriginCase kCases[] = {
    {"refusing connections", [] { return Down(UnreachableOrigin::Kind::Refusing); }},
    {"accepting none", [] { return Down(UnreachableOrigin::Kind::Silent); }},
    {"answering 503",
     [] {
         auto failing = std::make_shared<testsupport::FaultServer>();
         failing->Route("/download/Quilloupdate/update.xml",
                        {testsupport::CannedReply{
                            .status = 503, .reason = "Service Unavailable", .body = "overloaded"}});
         return FirstOrigin{failing, failing->Origin(),
                            [failing] { return !failing->Requests().empty(); }};
     }},
};

TEST(SeveralOrigins, AFirstOriginDownOrFailingGivesWayToTheSecondWithinSeconds) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    for (const OriginCase& c : kCases) {
        SCOPED_TRACE(c.label);
        const FirstOrigin first = c.make();
        Installation installation;
        installation.AddLobby();
        const std::string manifest =
            installation.Publish(kRelease, " serial=\"1\"", ItemHashes::ServedByHash);
        installation.updateOrigin = first.origin + " " + installation.server.Origin();
        const auto start = std::chrono::steady_clock::now();
        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(updater.WaitForExit(60s)) << "the run did not end: a message is shown";
        }
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_TRUE(installation.WaitForLobbyArguments(10s));
        EXPECT_LT(took, kFewSeconds)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        for (const auto& [name, file] : kRelease)
            EXPECT_EQ(ReadFileBytes(installation.ProgramFile(name)), file.content) << name;
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
        if (first.asked) {
            EXPECT_TRUE(first.asked()) << "the first origin was not asked";
        }
    }
}

}  // namespace
