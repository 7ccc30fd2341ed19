// The engine around the workers: which requests start a worker, what the owner
// hears when several run, and how workers end when their window goes.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/module_path.h"
#include "platform/window_thread.h"
#include "tests/download/download_fixture.h"
#include "tests/support/scoped_environment.h"

namespace {

using testsupport::CannedReply;

CannedReply SlowReply(std::string body, bool lengthKnown = true) {
    CannedReply reply = OkReply(std::move(body));
    reply.length = lengthKnown ? CannedReply::Length::Exact : CannedReply::Length::Absent;
    reply.chunkSize = 4096;
    reply.delayBetweenChunks = std::chrono::milliseconds(20);
    return reply;
}

size_t Count(const std::string& word, char kind) {
    return static_cast<size_t>(std::count(word.begin(), word.end(), kind));
}

using EngineTest = DownloadFixture;

// glibc lets a test make thread creation fail; Windows has no such switch.
#if !defined(_WIN32)
// While it lives, no thread can be made in this process: a new thread's stack
// would not fit in the address space, as when the system's limit is reached.
class ThreadCreationRefused {
public:
    ThreadCreationRefused() {
        pthread_getattr_default_np(&m_previous);
        pthread_attr_t refusing;
        pthread_attr_init(&refusing);
        pthread_attr_setstacksize(&refusing, size_t{1} << 50);
        pthread_setattr_default_np(&refusing);
        pthread_attr_destroy(&refusing);
    }
    ~ThreadCreationRefused() {
        pthread_setattr_default_np(&m_previous);
        pthread_attr_destroy(&m_previous);
    }
    ThreadCreationRefused(const ThreadCreationRefused&) = delete;
    ThreadCreationRefused& operator=(const ThreadCreationRefused&) = delete;

private:
    pthread_attr_t m_previous;
};
#endif

// The notifications of url with its errors taken out, and how many errors there were.
std::pair<std::string, size_t> WithoutErrors(std::string word) {
    const size_t errors = Count(word, Notification::Error);
    std::erase(word, Notification::Error);
    return {word, errors};
}

// A request that starts no worker is answered all the same, by an error that
// comes as every notification does: later, from the window's event loop.
TEST_F(EngineTest, SameUrlWhileRunningStartsNothingAndIsReportedAsFailed) {
    server.Route("/file", {SlowReply(PatternBytes(20000))});
    const std::string url = server.Origin() + "/file";
    window->DownloadFile(url);
    window->DownloadFile(url);
    EXPECT_TRUE(log->entries.empty()) << "reported from inside the request";
    ASSERT_TRUE(
        platform::RunEventsUntil([&] { return Count(log->Word(url), Notification::Finished) == 1; },
                                 std::chrono::milliseconds(5000)));
    ASSERT_TRUE(platform::RunEventsUntil([&] { return window->WorkersIdle(); },
                                         std::chrono::milliseconds(5000)));

    const auto [word, errors] = WithoutErrors(log->Word(url));
    EXPECT_EQ(errors, 1u) << log->Word(url);
    EXPECT_TRUE(WordMatches(word, "CP+F")) << log->Word(url);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(AllOnWindowThread());
}

#if !defined(_WIN32)
TEST_F(EngineTest, ARequestNoThreadCanBeMadeForIsReportedAsFailed) {
    server.Route("/file", {OkReply("body")});
    const std::string url = server.Origin() + "/file";
    {
        const ThreadCreationRefused refused;
        window->DownloadFile(url);
    }
    EXPECT_TRUE(log->entries.empty()) << "reported from inside the request";
    ASSERT_TRUE(log->WaitForEnd(url));
    EXPECT_EQ(log->Word(url), "E");
    EXPECT_TRUE(AllOnWindowThread());
    EXPECT_EQ(window->WorkerCount(), 0u);
    EXPECT_TRUE(server.Requests().empty());

    // Nothing of the failed request stands in the way of the next one.
    window->DownloadFile(url);
    ASSERT_TRUE(
        platform::RunEventsUntil([&] { return log->Word(url).ends_with(Notification::Finished); },
                                 std::chrono::milliseconds(5000)));
    EXPECT_TRUE(WordMatches(log->Word(url), "ECP+F")) << log->Word(url);
}
#endif

// The calling thread's scheduling: its policy and its nice value on Linux, its
// priority class and level on Windows.
std::pair<int, int> ThreadScheduling() {
#if defined(_WIN32)
    return {static_cast<int>(GetPriorityClass(GetCurrentProcess())),
            GetThreadPriority(GetCurrentThread())};
#else
    return {sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
#endif
}

// Records the scheduling of the thread that hands it the body.
class SchedulingProbe : public BodySink {
public:
    std::error_code Append(const uint8_t*, size_t) override {
        std::tie(policy, nice) = ThreadScheduling();
        return {};
    }
    std::error_code Restart() override { return {}; }
    void Finish() override {}

    int policy = -1;
    int nice = -100;
};

// A transfer at the lowest priority crawls whenever anything else runs on the
// machine, even jobs that lowered their own: workers run as the process does.
TEST_F(EngineTest, WorkersRunAtTheProcessesOwnPriority) {
    server.Route("/a", {OkReply(PatternBytes(20000))});
    const std::string url = server.Origin() + "/a";
    auto probe = std::make_shared<SchedulingProbe>();
    window->DownloadFile(url, 0, "", probe);
    ASSERT_TRUE(log->WaitForEnd(url));
    EXPECT_EQ(std::make_pair(probe->policy, probe->nice), ThreadScheduling());
}

// A worker outlives its download: requests made one after another are all
// served by the first worker, which takes the same URL again once it is done.
TEST_F(EngineTest, SameUrlAfterItsDownloadEndedStartsAgainOnTheSameWorker) {
    server.Route("/a", {OkReply("first"), OkReply("second")});
    server.Route("/b", {OkReply("other")});
    const std::string a = server.Origin() + "/a";
    const std::string b = server.Origin() + "/b";
    window->DownloadFile(a);
    ASSERT_TRUE(log->WaitForEnd(a));
    // Its worker is free once the finished notification has returned to it.
    ASSERT_TRUE(platform::RunEventsUntil([&] { return window->WorkersIdle(); },
                                         std::chrono::milliseconds(5000)));
    window->DownloadFile(b);
    ASSERT_TRUE(log->WaitForEnd(b));
    ASSERT_TRUE(platform::RunEventsUntil([&] { return window->WorkersIdle(); },
                                         std::chrono::milliseconds(5000)));

    window->DownloadFile(a);
    ASSERT_TRUE(
        platform::RunEventsUntil([&] { return Count(log->Word(a), Notification::Finished) == 2; },
                                 std::chrono::milliseconds(5000)));
    EXPECT_EQ(log->For(a).back().data, std::string("second") + std::string(8, '\0'));
    EXPECT_EQ(window->WorkerCount(), 1u);
}

TEST_F(EngineTest, UrlsDifferingOnlyInCaseRunSideBySideEachWithItsOwnNotifications) {
    const std::string upperBody = PatternBytes(30000);
    const std::string lowerBody = PatternBytes(50000);
    server.Route("/File", {SlowReply(upperBody)});
    server.Route("/file", {SlowReply(lowerBody, false)});
    const std::string upper = server.Origin() + "/File";
    const std::string lower = server.Origin() + "/file";
    window->DownloadFile(upper);
    window->DownloadFile(lower);
    ASSERT_TRUE(log->WaitForEnd(upper));
    ASSERT_TRUE(log->WaitForEnd(lower));

    EXPECT_EQ(window->WorkerCount(), 2u);
    for (const auto& [url, body, total] :
         {std::tuple{upper, upperBody, 30000}, std::tuple{lower, lowerBody, 0}}) {
        EXPECT_TRUE(WordMatches(log->Word(url), "CP+F")) << log->Word(url);
        for (const Notification& n : log->For(url)) {
            if (n.kind == Notification::Progress) {
                EXPECT_EQ(n.total, total);
            }
        }
        EXPECT_EQ(log->For(url).back().data, body + std::string(8, '\0'));
    }
    EXPECT_TRUE(AllOnWindowThread());
}

TEST_F(EngineTest, EmptyUrlStartsNothingAndIsReportedAsFailed) {
    window->DownloadFile("");
    EXPECT_TRUE(log->entries.empty()) << "reported from inside the request";
    ASSERT_TRUE(log->WaitForEnd(""));
    EXPECT_EQ(log->Word(""), "E");
    EXPECT_EQ(window->WorkerCount(), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(EngineTest, RequestCarriesAgentAndBypassesCaches) {
    server.Route("/file", {OkReply("x")});
    const std::string url = server.Origin() + "/file";
    window->DownloadFile(url);
    ASSERT_TRUE(log->WaitForEnd(url));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), platform::ApplicationName());
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
}

// One download after another goes over the connection the one before left open,
// and a connection the server closed is replaced; the server sees the same
// requests in the same order either way.
TEST_F(EngineTest, DownloadsInTurnReuseTheConnectionTheServerKeepsOpen) {
    server.KeepConnectionsAlive();
    CannedReply closing = OkReply("closes after itself");
    closing.length = CannedReply::Length::Absent;
    server.Route("/kept1", {OkReply("one")});
    server.Route("/kept2", {OkReply("two")});
    server.Route("/closing", {closing});
    server.Route("/kept3", {OkReply("three")});
    const std::vector<std::string> paths = {"/kept1", "/kept2", "/closing", "/kept3"};
    for (const std::string& path : paths) {
        const std::string url = server.Origin() + path;
        window->DownloadFile(url);
        ASSERT_TRUE(log->WaitForEnd(url)) << path;
        EXPECT_EQ(log->Word(url).back(), Notification::Finished) << path;
    }

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), paths.size());
    std::vector<std::string> seen;
    std::vector<size_t> connections;
    for (const auto& request : requests) {
        seen.push_back(request.path);
        connections.push_back(request.connection);
    }
    EXPECT_EQ(seen, paths);
    EXPECT_EQ(connections, (std::vector<size_t>{1, 1, 1, 2}));
}

// Several downloads at once share the engine's connections: each connection the
// server keeps open serves one download after another.
TEST_F(EngineTest, DownloadsInFlightTogetherReuseAsManyConnectionsAsRunAtOnce) {
    server.KeepConnectionsAlive();
    constexpr size_t kFiles = 4 * kDownloadsInFlight;
    std::vector<std::string> urls;
    for (size_t i = 0; i < kFiles; ++i) {
        const std::string path = "/f" + std::to_string(i);
        server.Route(path, {OkReply(PatternBytes(1000 + i))});
        urls.push_back(server.Origin() + path);
    }
    for (const std::string& url : urls) window->DownloadFile(url);
    for (const std::string& url : urls) {
        ASSERT_TRUE(log->WaitForEnd(url)) << url;
        EXPECT_EQ(log->Word(url).back(), Notification::Finished) << url;
    }

    size_t connections = 0;
    for (const auto& request : server.Requests())
        connections = std::max(connections, request.connection);
    EXPECT_LE(connections, kDownloadsInFlight);
    EXPECT_LE(window->WorkerCount(), kDownloadsInFlight);
}

// Takes every byte and keeps none; its use count tells whether the engine still
// holds it.
class IdleSink : public BodySink {
public:
    std::error_code Append(const uint8_t*, size_t) override { return {}; }
    std::error_code Restart() override { return {}; }
    void Finish() override {}
};

// With every worker held by a download that stalls, the requests beyond them wait
// unsent; a cancel drops both kinds without a word, and releases their sinks.
TEST_F(EngineTest, RequestsBeyondTheWorkersWaitAndACancelDropsEveryRequestQuietly) {
    CannedReply stalling = OkReply(PatternBytes(100000));
    stalling.stallAfter = 1000;
    std::vector<std::string> running;
    std::vector<std::shared_ptr<IdleSink>> sinks;
    for (size_t i = 0; i < kDownloadsInFlight; ++i) {
        const std::string path = "/stalls" + std::to_string(i);
        server.Route(path, {stalling});
        running.push_back(server.Origin() + path);
        sinks.push_back(std::make_shared<IdleSink>());
        window->DownloadFile(running.back(), 0, "", sinks.back());
    }
    server.Route("/queued", {OkReply("queued")});
    const std::string queued = server.Origin() + "/queued";
    auto queuedSink = std::make_shared<IdleSink>();
    window->DownloadFile(queued, 0, "", queuedSink);
    ASSERT_TRUE(platform::RunEventsUntil(
        [&] {
            return std::all_of(running.begin(), running.end(), [&](const std::string& url) {
                return Count(log->Word(url), Notification::Progress) > 0;
            });
        },
        std::chrono::milliseconds(5000)));
    EXPECT_EQ(window->WorkerCount(), kDownloadsInFlight);
    EXPECT_EQ(server.Requests().size(), kDownloadsInFlight);

    window->CancelDownloads();
    ASSERT_TRUE(platform::RunEventsUntil([&] { return window->WorkersIdle(); },
                                         std::chrono::milliseconds(5000)));

    for (const std::string& url : running) EXPECT_TRUE(WordMatches(log->Word(url), "CP+")) << url;
    EXPECT_EQ(log->Word(queued), "");
    for (const auto& sink : sinks) EXPECT_EQ(sink.use_count(), 1);
    EXPECT_EQ(queuedSink.use_count(), 1);
    EXPECT_EQ(server.Requests().size(), kDownloadsInFlight);

    // The engine takes new requests as before, on the workers it has.
    window->DownloadFile(queued);
    ASSERT_TRUE(log->WaitForEnd(queued));
    EXPECT_EQ(log->Word(queued).back(), Notification::Finished);
    EXPECT_EQ(window->WorkerCount(), kDownloadsInFlight);
}

// A window's thread that falls behind takes the latest count instead of every one
// in between; the counts it sees still only grow, and the last is the whole body.
TEST_F(EngineTest, AWindowThatFallsBehindTakesTheLatestProgressCount) {
    const std::string body = PatternBytes(1 << 20);
    CannedReply reply = OkReply(body);
    // Without a length the body gathers in a temporary file, whose size shows how
    // far the worker has read while the window's thread is held up.
    reply.length = CannedReply::Length::Absent;
    server.Route("/file", {reply});
    const std::string url = server.Origin() + "/file";
    bool heldUp = false;
    window->afterNotification = [&](RecordingWindow&, const Notification& n) {
        if (n.kind != Notification::Progress || std::exchange(heldUp, true)) return;
        // Held until the whole body is in the file, or the file was already taken
        // to hand the body over.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool gathering = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto files = FooFiles();
            if (files.empty() && gathering) return;
            gathering = gathering || !files.empty();
            std::error_code error;
            if (files.size() == 1 &&
                std::filesystem::file_size(tempFolder / files[0], error) == body.size())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    window->DownloadFile(url);
    ASSERT_TRUE(log->WaitForEnd(url));

    EXPECT_TRUE(WordMatches(log->Word(url), "CP+F")) << log->Word(url);
    std::vector<int64_t> counts;
    for (const Notification& n : log->For(url))
        if (n.kind == Notification::Progress) counts.push_back(n.received);
    // Every read of at most 8 KiB would otherwise have been a notification of its own.
    EXPECT_LE(counts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()) &&
                std::adjacent_find(counts.begin(), counts.end()) == counts.end());
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), static_cast<int64_t>(body.size()));
}

// Item names go into URLs as they stand; the server must find the file of that name.
TEST_F(EngineTest, ItemNamesReachTheServerAsTheirOwnPath) {
    const std::vector<std::string> names = {
        "with space.bin",
        "ünïcødé 名前.bin",
        "dir\\sub\\file.bin",
        "100%.bin",
        "hash#tag.bin",
#if defined(_WIN32)
        // Windows holds no file whose name has " < > or | in it.
        "odd^`{}.bin",
#else
        "odd\"<>^`{|}.bin",
#endif
    };
    server.ServeDirectory("/download/Quilloupdate/", tempFolder / "served");
    for (const std::string& name : names) {
        const std::string content = "content of " + name;
        WriteFileBytes(tempFolder / ("served/" + name), content);
        const std::string url = server.Origin() + "/download/Quilloupdate/" + name;
        window->DownloadFile(url);
        ASSERT_TRUE(log->WaitForEnd(url)) << name;
        EXPECT_EQ(log->Word(url).back(), Notification::Finished) << name;
        EXPECT_EQ(log->For(url).back().data, content + std::string(8, '\0')) << name;
        EXPECT_EQ(server.Requests().back().path, "/download/Quilloupdate/" + name);
    }
}

// The proxy and its credentials come from the standard environment variable, and
// the credentials go with the first request.
TEST_F(EngineTest, ProxyCredentialsFromItsAddressReachTheProxy) {
    server.Route("/file", {OkReply("through the proxy")});
    const std::string url = "http://updates.invalid/file";
    const std::string origin = server.Origin();
    const std::string proxy = "http://user:secret@" + origin.substr(origin.find("://") + 3);

    SetEnvironmentValue("http_proxy", proxy.c_str());
    window->DownloadFile(url);
    const bool ended = log->WaitForEnd(url);
    RemoveEnvironmentValue("http_proxy");
    ASSERT_TRUE(ended);

    EXPECT_TRUE(WordMatches(log->Word(url), "CP+F")) << log->Word(url);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, url);
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

struct DestroyCase {
    const char* name;
    bool lengthKnown;
    bool endDialog;  // else DestroyWindow
};

class WindowGoneMidTransfer : public DownloadFixture,
                              public testing::WithParamInterface<DestroyCase> {};

TEST_P(WindowGoneMidTransfer, NothingMoreIsHeardAndNoTempFileStays) {
    server.Route("/file", {SlowReply(PatternBytes(200000), GetParam().lengthKnown)});
    const std::string url = server.Origin() + "/file";
    const bool endDialog = GetParam().endDialog;
    window->afterNotification = [endDialog](RecordingWindow& w, const Notification& n) {
        if (n.kind != Notification::Progress) return;
        if (endDialog)
            w.EndDialog(0);
        else
            w.DestroyWindow();
    };
    window->DownloadFile(url);
    ASSERT_TRUE(platform::RunEventsUntil([&] { return window->WorkersEnded(); },
                                         std::chrono::milliseconds(10000)));
    platform::RunEventsUntil([] { return false; }, std::chrono::milliseconds(100));

    EXPECT_EQ(log->Word(url), "CP");
    EXPECT_TRUE(FooFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowGoneMidTransfer,
                         testing::Values(DestroyCase{"KnownLengthEndDialog", true, true},
                                         DestroyCase{"UnknownLengthEndDialog", false, true},
                                         DestroyCase{"KnownLengthDestroyWindow", true, false},
                                         DestroyCase{"UnknownLengthDestroyWindow", false, false}),
                         [](const testing::TestParamInfo<DestroyCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(EngineTest, DestructorReturnsWhileAWorkerIsStalled) {
    CannedReply stalled = OkReply(PatternBytes(100000));
    stalled.stallAfter = 20000;
    server.Route("/file", {stalled});
    const std::string url = server.Origin() + "/file";
    window->DownloadFile(url);
    ASSERT_TRUE(
        platform::RunEventsUntil([&] { return log->Word(url).find('P') != std::string::npos; },
                                 std::chrono::milliseconds(5000)));

    window.reset();
    const size_t heard = log->entries.size();
    platform::RunEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(log->entries.size(), heard);
    EXPECT_EQ(log->Word(url).back(), Notification::Progress);
}

}  // namespace
