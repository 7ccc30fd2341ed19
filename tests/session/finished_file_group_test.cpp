// When a group of downloaded files closes: once its first file has waited the
// longest wait, once it holds its most files or bytes, and whenever the run
// closes it; never empty, and never asking for two ticks at once.
#include "session/finished_file_group.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Add hands the group one more file, Tick delivers the tick it asked for earlier, and Close is the
// run closing the group.
enum class Event { Add, Tick, Close };

// The byte cases meet at 256 MiB: 200 and 56 together close the group at once, while one byte less
// than 256 MiB waits for its tick.
constexpr uint64_t kMiB = uint64_t{1} << 20;

// Times count from the start of the case, not from the previous step, and closedAfter is
// cumulative: a group closed early stays listed in the later steps of its case.
struct Step {
    std::chrono::milliseconds at;
    Event event;
    // The files of every group closed so far, by their URLs, after this step.
    std::vector<std::string> closedAfter;
    // The tick asked for by this step, if any.
    std::optional<std::chrono::milliseconds> tickAsked = std::nullopt;
    // One byte by default, so that in the cases about time the byte limit plays no part.
    uint64_t bytes = 1;
};

struct GroupingCase {
    const char* name;
    std::vector<Step> steps;
};

// In the case where an early closed group's tick serves the next, file 2 arrives at 100 ms while
// the tick for 250 ms is still due, so it asks for none. At 250 ms it has waited 150 ms, the group
// asks for the 100 ms left, and the tick at 350 ms closes it.
const GroupingCase kCases[] = {
    {"a file waits for a tick at the end of the longest wait",
     {{0ms, Event::Add, {}, 250ms}, {250ms, Event::Tick, {"1"}}}},
    {"later files wait only for what is left of the first one's wait",
     {{0ms, Event::Add, {}, 250ms},
      {100ms, Event::Add, {}},
      {249ms, Event::Add, {}},
      {250ms, Event::Tick, {"123"}}}},
    {"an early tick asks again for the rest of the wait",
     {{0ms, Event::Add, {}, 250ms}, {200ms, Event::Tick, {}, 50ms}, {250ms, Event::Tick, {"1"}}}},
    {"a close puts what waits in place at once",
     {{0ms, Event::Add, {}, 250ms}, {1ms, Event::Add, {}}, {2ms, Event::Close, {"12"}}}},
    {"nothing waiting, nothing closed",
     {{0ms, Event::Close, {}}, {0ms, Event::Tick, {}}, {10ms, Event::Add, {}, 250ms}}},
    {"the tick of a group closed early serves the next one",
     {{0ms, Event::Add, {}, 250ms},
      {10ms, Event::Close, {"1"}},
      {100ms, Event::Add, {"1"}},
      {250ms, Event::Tick, {"1"}, 100ms},
      {350ms, Event::Tick, {"1", "2"}}}},
    {"a tick with the group closed meanwhile closes nothing",
     {{0ms, Event::Add, {}, 250ms},
      {10ms, Event::Close, {"1"}},
      {250ms, Event::Tick, {"1"}},
      {300ms, Event::Add, {"1"}, 250ms}}},
    {"a group closes at once when a file fills its bytes",
     {{0ms, Event::Add, {}, 250ms, 200 * kMiB},
      {1ms, Event::Add, {"12"}, std::nullopt, 56 * kMiB},
      {2ms, Event::Add, {"12"}},
      {250ms, Event::Tick, {"12"}, 2ms},
      {252ms, Event::Tick, {"12", "3"}}}},
    {"one file of more than the bytes closes its group by itself",
     {{0ms, Event::Add, {"1"}, std::nullopt, 512 * kMiB}}},
    {"a group just under its bytes waits",
     {{0ms, Event::Add, {}, 250ms, 256 * kMiB - 1}, {250ms, Event::Tick, {"1"}}}},
};

// The URLs of a group's files, in order, as one word; the cases name files 1, 2, 3...
std::string Joined(const std::vector<FinishedFile>& files) {
    // Files 1 and 2 closed together give "12", closed apart "1" and "2", so one comparison checks
    // grouping and order. This stays unambiguous only below ten files a case.
    std::string urls;
    for (const FinishedFile& file : files) urls += file.url;
    return urls;
}

TEST(FinishedFileGroup, ClosesAfterTheLongestWaitWhenFullAndWhenClosed) {
    for (const GroupingCase& groupingCase : kCases) {
        SCOPED_TRACE(groupingCase.name);
        // The group reads this variable through its clock callback, so a case moves time by
        // assigning it and never sleeps.
        std::chrono::steady_clock::time_point now{};
        std::vector<std::string> closed;
        // True from the moment a tick is asked for until a Tick step delivers it; a second request
        // in between fails the test.
        bool tickDue = false;
        std::optional<std::chrono::milliseconds> tickAsked;
        FinishedFileGroup group(
            [&](std::vector<FinishedFile> files) { closed.push_back(Joined(files)); },
            [&](std::chrono::milliseconds delay) {
                EXPECT_FALSE(tickDue) << "a tick asked for twice";
                tickDue = true;
                tickAsked = delay;
            },
            [&] { return now; });
        int added = 0;
        for (const Step& step : groupingCase.steps) {
            now = std::chrono::steady_clock::time_point{} + step.at;
            // Cleared before each step, so that a request made by an earlier step cannot pass for
            // one made by this one.
            tickAsked.reset();
            switch (step.event) {
                case Event::Add:
                    group.Add({std::to_string(++added), nullptr, step.bytes});
                    break;
                case Event::Tick:
                    // Cleared before the call, because the group may ask for its next tick from
                    // inside Tick, as it does when a tick comes early.
                    tickDue = false;
                    group.Tick();
                    break;
                case Event::Close:
                    group.Close();
                    break;
            }
            EXPECT_EQ(closed, step.closedAfter) << "at " << step.at.count() << " ms";
            EXPECT_EQ(tickAsked, step.tickAsked) << "at " << step.at.count() << " ms";
        }
    }
}

TEST(FinishedFileGroup, ClosesAtOnceWithItsMostFiles) {
    std::vector<size_t> closed;
    // The tick callback does nothing and Tick is never called, so only the number of files can
    // close this group.
    FinishedFileGroup group(
        [&](std::vector<FinishedFile> files) { closed.push_back(files.size()); },
        [](std::chrono::milliseconds) {});
    // Counting from 1 adds one file fewer than the limit: with a limit of 4 it would add three,
    // and the Add after the loop would be the fourth.
    for (size_t file = 1; file < FinishedFileGroup::kMostFiles; ++file)
        group.Add({"f", nullptr, 1});
    EXPECT_TRUE(closed.empty());
    group.Add({"f", nullptr, 1});
    // The last Add closes the group itself, once and with exactly the limit, and the next line
    // shows that none of those files stay behind.
    EXPECT_EQ(closed, std::vector<size_t>{FinishedFileGroup::kMostFiles});
    EXPECT_EQ(group.Size(), 0u);
}

// An installation that stops the run closes the group again: it finds it empty
// and installs nothing twice.
TEST(FinishedFileGroup, IsEmptyBeforeItsFilesAreInstalled) {
    std::vector<std::string> closed;
    // An optional lets the callback name the group before it is built; emplace then fills it, and
    // the callback runs only after that.
    std::optional<FinishedFileGroup> group;
    group.emplace(
        [&](std::vector<FinishedFile> files) {
            closed.push_back(Joined(files));
            EXPECT_EQ(group->Size(), 0u);
            // Closes again from inside the callback. Were the files still in the group here, this
            // call would hand them over a second time and "a" would be listed twice.
            group->Close();
        },
        [](std::chrono::milliseconds) {});
    group->Add({"a", nullptr, 1});
    group->Close();
    EXPECT_EQ(closed, std::vector<std::string>{"a"});
}

}  // namespace
