// When grouped ledger saves reach the disk: at once after a quiet interval, at
// most once per interval while records keep coming, and always when flushed.
#include "session/ledger_group_commit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

enum class Event { Recorded, Tick, Flush };

struct Step {
    std::chrono::milliseconds at;
    Event event;
    int savesAfter;
};

struct GroupingCase {
    const char* name;
    std::vector<Step> steps;
};

const GroupingCase kCases[] = {
    {"the first record is saved at once", {{0ms, Event::Recorded, 1}}},
    {"records within the interval wait for it",
     {{0ms, Event::Recorded, 1},
      {10ms, Event::Recorded, 1},
      {249ms, Event::Recorded, 1},
      {250ms, Event::Recorded, 2}}},
    {"a tick saves a record once its wait is over",
     {{0ms, Event::Recorded, 1},
      {100ms, Event::Recorded, 1},
      {200ms, Event::Tick, 1},
      {350ms, Event::Tick, 2},
      {900ms, Event::Tick, 2}}},
    {"a record after a quiet interval is saved at once",
     {{0ms, Event::Recorded, 1}, {5000ms, Event::Recorded, 2}}},
    {"a flush saves what waits, whatever the time",
     {{0ms, Event::Recorded, 1}, {1ms, Event::Recorded, 1}, {2ms, Event::Flush, 2}}},
    {"nothing waiting, nothing saved",
     {{0ms, Event::Flush, 0},
      {0ms, Event::Tick, 0},
      {0ms, Event::Recorded, 1},
      {1000ms, Event::Tick, 1},
      {1000ms, Event::Flush, 1}}},
    {"the interval counts from the last save, a flush included",
     {{0ms, Event::Recorded, 1},
      {300ms, Event::Recorded, 2},
      {310ms, Event::Recorded, 2},
      {320ms, Event::Flush, 3},
      {400ms, Event::Recorded, 3},
      {570ms, Event::Recorded, 4}}},
};

TEST(LedgerGroupCommit, SavesAtMostOncePerIntervalAndAlwaysWhenFlushed) {
    for (const GroupingCase& groupingCase : kCases) {
        SCOPED_TRACE(groupingCase.name);
        std::chrono::steady_clock::time_point now{};
        int saves = 0;
        LedgerGroupCommit commit([&] { return ++saves, true; }, [&] { return now; });
        for (const Step& step : groupingCase.steps) {
            now = std::chrono::steady_clock::time_point{} + step.at;
            switch (step.event) {
                case Event::Recorded:
                    commit.Recorded();
                    break;
                case Event::Tick:
                    commit.Tick();
                    break;
                case Event::Flush:
                    commit.Flush();
                    break;
            }
            EXPECT_EQ(saves, step.savesAfter) << "at " << step.at.count() << " ms";
        }
    }
}

TEST(LedgerGroupCommit, ARecordWhoseSaveFailedWaitsForTheNextSave) {
    std::chrono::steady_clock::time_point now{};
    bool diskFull = true;
    int attempts = 0;
    LedgerGroupCommit commit([&] { return ++attempts, !diskFull; }, [&] { return now; });

    commit.Recorded();
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(commit.HasWaitingRecords());

    diskFull = false;
    commit.Flush();
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(commit.HasWaitingRecords());
}

}  // namespace
