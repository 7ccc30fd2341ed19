// When grouped ledger saves reach the disk: at once after a quiet interval, at
// most once per interval while records keep coming (a tick at the interval's end
// saves the last of them), and always when flushed.
#include "session/ledger_group_commit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Plays scripted events against a LedgerGroupCommit whose save, tick request and clock are lambdas
// of the test, so no real time passes and no disk is touched. Each step sets the clock, fires one
// event, then checks the number of saves and the delay asked for. A second test makes the save
// fail and looks at what stays waiting. The expected delays rest on an interval of 250 ms.
enum class Event { Recorded, Tick, Flush };

struct Step {
    // Counted from the start of the case, not from the step before.
    std::chrono::milliseconds at;
    Event event;
    // A running total for the case, so a step that saves nothing repeats the previous number.
    int savesAfter;
    // The tick asked for by this step, if any.
    std::optional<std::chrono::milliseconds> tickAsked = std::nullopt;
};

struct GroupingCase {
    const char* name;
    std::vector<Step> steps;
};

// A delay is the interval less the time since the last save: 250 - 10 = 240 ms for a record at 10
// ms. The record at 249 ms lists none because that tick is still due. In the last case the flush
// at 320 ms moves the interval's end to 570 ms, so the tick at 550 ms finds nothing waiting and
// the record at 560 ms asks for 10 ms.
const GroupingCase kCases[] = {
    {"the first record is saved at once", {{0ms, Event::Recorded, 1}}},
    {"records within the interval wait for a tick at its end",
     {{0ms, Event::Recorded, 1},
      {10ms, Event::Recorded, 1, 240ms},
      {249ms, Event::Recorded, 1},
      {250ms, Event::Tick, 2}}},
    {"a record at the interval's end is saved at once",
     {{0ms, Event::Recorded, 1}, {250ms, Event::Recorded, 2}}},
    {"an early tick asks again for the rest of the interval",
     {{0ms, Event::Recorded, 1},
      {100ms, Event::Recorded, 1, 150ms},
      {200ms, Event::Tick, 1, 50ms},
      {250ms, Event::Tick, 2}}},
    {"a tick with nothing waiting saves nothing",
     {{0ms, Event::Recorded, 1},
      {100ms, Event::Recorded, 1, 150ms},
      {120ms, Event::Flush, 2},
      {250ms, Event::Tick, 2},
      {400ms, Event::Tick, 2}}},
    {"a record after a quiet interval is saved at once",
     {{0ms, Event::Recorded, 1}, {5000ms, Event::Recorded, 2}}},
    {"a flush saves what waits, whatever the time",
     {{0ms, Event::Recorded, 1}, {1ms, Event::Recorded, 1, 249ms}, {2ms, Event::Flush, 2}}},
    {"nothing waiting, nothing saved",
     {{0ms, Event::Flush, 0}, {0ms, Event::Recorded, 1}, {1000ms, Event::Flush, 1}}},
    {"the interval counts from the last save, a flush included",
     {{0ms, Event::Recorded, 1},
      {300ms, Event::Recorded, 2},
      {310ms, Event::Recorded, 2, 240ms},
      {320ms, Event::Flush, 3},
      {550ms, Event::Tick, 3},
      {560ms, Event::Recorded, 3, 10ms},
      {570ms, Event::Tick, 4}}},
};

TEST(LedgerGroupCommit, SavesAtMostOncePerIntervalAndAlwaysWhenFlushed) {
    for (const GroupingCase& groupingCase : kCases) {
        SCOPED_TRACE(groupingCase.name);
        std::chrono::steady_clock::time_point now{};
        int saves = 0;
        // A flush leaves this set, since a tick once asked for still arrives.
        bool tickDue = false;
        std::optional<std::chrono::milliseconds> tickAsked;
        LedgerGroupCommit commit([&] { return ++saves, true; },
                                 [&](std::chrono::milliseconds delay) {
                                     EXPECT_FALSE(tickDue) << "a tick asked for twice";
                                     tickDue = true;
                                     tickAsked = delay;
                                 },
                                 [&] { return now; });
        for (const Step& step : groupingCase.steps) {
            now = std::chrono::steady_clock::time_point{} + step.at;
            // Cleared for each step, so an earlier delay cannot pass for this step's.
            tickAsked.reset();
            switch (step.event) {
                case Event::Recorded:
                    commit.Recorded();
                    break;
                case Event::Tick:
                    // Cleared before the call, because an early tick asks for the next one from
                    // inside Tick().
                    tickDue = false;
                    commit.Tick();
                    break;
                case Event::Flush:
                    commit.Flush();
                    break;
            }
            EXPECT_EQ(saves, step.savesAfter) << "at " << step.at.count() << " ms";
            EXPECT_EQ(tickAsked, step.tickAsked) << "at " << step.at.count() << " ms";
        }
    }
}

TEST(LedgerGroupCommit, ARecordWhoseSaveFailedWaitsForTheNextSave) {
    std::chrono::steady_clock::time_point now{};
    bool diskFull = true;
    int attempts = 0;
    // The attempt is counted whether or not it succeeds.
    LedgerGroupCommit commit([&] { return ++attempts, !diskFull; },
                             [](std::chrono::milliseconds) {}, [&] { return now; });

    commit.Recorded();
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(commit.HasWaitingRecords());

    diskFull = false;
    commit.Flush();
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(commit.HasWaitingRecords());
}

}  // namespace
