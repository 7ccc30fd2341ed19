// The small platform pieces the worker stands on.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/temp_file.h"
#include "platform/thread_priority.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ThreadPriority, IdleAppliesToTheCallingThreadOnly) {
    const int before = sched_getscheduler(0);
    int policy = -1;
    int nice = 0;
    std::thread([&] {
        ASSERT_TRUE(platform::SetCurrentThreadPriorityIdle());
        policy = sched_getscheduler(0);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    EXPECT_TRUE(policy == SCHED_IDLE || nice == 19);
    EXPECT_EQ(sched_getscheduler(0), before);
}

TEST(TempFile, LivesInTmpdirWithItsPrefixAndGoesWithItsOwner) {
    TempFolder folder;
    const char* previous = std::getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    std::string path;
    {
        platform::TempFile file("foo");
        path = file.Path();
        file.Append("abc", 3);
        file.Append("defg", 4);
        char back[8] = {};
        file.ReadBack(back, 7);
        EXPECT_EQ(std::string(back), "abcdefg");
        EXPECT_EQ(file.Size(), 7u);
        EXPECT_THROW(file.ReadBack(back, 8), platform::TempFileError);
    }
    if (previous)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(path.rfind(folder.Path() + "foo", 0), 0u) << path;
    EXPECT_FALSE(PathExists(path));
}

}  // namespace
