#include "tests/session/session_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/file_path.h"
#include "platform/window_thread.h"
#include "session/update_server.h"
#include "signing/sha256_digest.h"
#include "tests/support/scoped_environment.h"

void ScriptedFetcher::DownloadFile(const std::string& url, uint64_t expectedBytes,
                                   const std::string& expectedHash, std::shared_ptr<BodySink> sink,
                                   std::optional<uint64_t> sizeLimit,
                                   const BodySources& bodySources) {
    requested.push_back(url);
    sources[url] = bodySources;
    if (url.empty() || url == m_answering) {
        m_waiting.push_back({url, true});
        return;
    }
    expectedSha256[url] = expectedHash;
    expectedSize[url] = expectedBytes;
    takesRanges[url] = sink && sink->Partial();
    if (sink && sink->Partial()) indexPlaces[url] = sink->Partial()->IndexPlaces();
    m_sinks[url] = std::move(sink);
    m_sizeLimits[url] = sizeLimit;
    m_waiting.push_back({url});
}

void ScriptedFetcher::CancelDownloads() {
    ++cancels;
    m_waiting.clear();
    m_sinks.clear();
}

namespace {

// Hands body to sink as the engine would over a connection that broke once and
// came back whole.
void Feed(BodySink& sink, const std::string& body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    const size_t half = body.size() / 2;
    EXPECT_FALSE(sink.Append(bytes, half));
    EXPECT_FALSE(sink.Restart());
    EXPECT_FALSE(sink.Append(bytes, half));
    EXPECT_FALSE(sink.Append(bytes + half, body.size() - half));
    sink.Finish();
}

}  // namespace

void ScriptedFetcher::FeedPart(const std::string& url, const std::string& bytes) {
    const auto sink = m_sinks.find(url);
    ASSERT_TRUE(sink != m_sinks.end() && sink->second) << url << " has no download under way";
    EXPECT_FALSE(
        sink->second->Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool ScriptedFetcher::AnswerNext(UpdateRun& run) {
    if (m_waiting.empty()) return false;
    const WaitingRequest request = m_waiting.front();
    m_waiting.pop_front();
    if (request.refused) {
        run.OnDownError(request.url);
        return true;
    }
    m_answering = request.url;
    const std::string url = m_answering;
    auto found = m_answers.find(url);
    ScriptedAnswer answer = found != m_answers.end()
                                ? found->second
                                : ScriptedAnswer{.kind = ScriptedAnswer::Kind::FailsBeforeBody};
    const std::string& expected = expectedSha256[url];
    if (checksHashes && answer.kind == ScriptedAnswer::Kind::Body && !expected.empty() &&
        Sha256Hex(reinterpret_cast<const uint8_t*>(answer.body.data()), answer.body.size()) !=
            expected)
        answer.kind = ScriptedAnswer::Kind::BreaksAfter;
    const std::optional<uint64_t> sizeLimit = m_sizeLimits[url];
    if (answer.kind == ScriptedAnswer::Kind::Body && sizeLimit &&
        std::max<uint64_t>(answer.declaredLength, answer.body.size()) > *sizeLimit) {
        run.OnCheckTime(url, "");
        run.OnDownError(url);
        m_answering.clear();
        return true;
    }
    const auto size = static_cast<int64_t>(answer.countedSize.value_or(answer.body.size()));
    const std::shared_ptr<BodySink> sink = std::exchange(m_sinks[url], nullptr);
    switch (answer.kind) {
        case ScriptedAnswer::Kind::FailsBeforeBody:
            run.OnDownError(url);
            break;
        case ScriptedAnswer::Kind::Body:
            run.OnCheckTime(url, "");
            run.OnDownProgress(url, size, static_cast<int64_t>(answer.declaredLength));
            if (sink) {
                Feed(*sink, answer.body);
                run.OnDownFinished(url, nullptr, size);
            } else {
                run.OnDownFinished(url, reinterpret_cast<const uint8_t*>(answer.body.data()),
                                   static_cast<int64_t>(answer.body.size()));
            }
            break;
        case ScriptedAnswer::Kind::BreaksAfter:
            run.OnCheckTime(url, "");
            run.OnDownProgress(url, size, static_cast<int64_t>(answer.declaredLength));
            if (sink)
                sink->Append(reinterpret_cast<const uint8_t*>(answer.body.data()),
                             answer.body.size() / 2);
            run.OnDownError(url);
            break;
    }
    m_answering.clear();
    return true;
}

SessionFixture::SessionFixture(std::optional<MinisignPublicKey> manifestKey)
    : m_manifestKey(std::move(manifestKey)) {
    RemoveEnvironmentValue("VELTRIN_UPDATE_SERVER");
    run = MakeRun();
}

std::unique_ptr<UpdateRun> SessionFixture::MakeRun() {
    return std::make_unique<UpdateRun>(fetcher, host, program.Path(), m_manifestKey,
                                       [this] { return groupTime; });
}

SessionFixture::~SessionFixture() = default;

void SessionFixture::NextRun() {
    run.reset();
    host = RecordingHost();
    fetcher = ScriptedFetcher();
    run = MakeRun();
}

std::string SessionFixture::FileUrl(const std::string& name) const { return FileBaseUrl() + name; }

void SessionFixture::Serve(const std::string& name, const std::string& body) {
    Serve(name, ScriptedAnswer{.body = body, .declaredLength = body.size()});
}

void SessionFixture::Serve(const std::string& name, ScriptedAnswer answer) {
    fetcher.Answer(FileUrl(name), std::move(answer));
}

void SessionFixture::RunToEnd() {
    run->Start();
    AnswerAll();
}

void SessionFixture::AnswerAll() {
    while (fetcher.AnswerNext(*run)) {
    }
}

void SessionFixture::PassGroupWait() {
    groupTime += FinishedFileGroup::kLongestWait;
    host.MakeDueCalls();
}

void SessionFixture::ProcessManifestText(const std::string& manifest) {
    run->ProcessManifest(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
}

std::vector<std::string> SessionFixture::RequestOrder() const {
    std::vector<std::string> order;
    auto nameOf = [](const std::string& url) { return url.substr(url.rfind('/') + 1); };
    for (const std::string& url : fetcher.requested)
        if (url != run->ManifestUrl()) order.push_back(nameOf(url));
    const std::vector<std::string>& queue = run->DownloadQueue();
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) order.push_back(nameOf(*it));
    return order;
}

void SessionFixture::InstallRecordingLobby(const std::string& name) {
    const std::string path = program / name;
#if defined(_WIN32)
    WriteFileBytes(path, ReadFileBytes(VELTRIN_RECORDING_LOBBY));
#else
    WriteFileBytes(
        path,
        "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/lobby-arguments.part\"\n"
        "mv \"$(dirname \"$0\")/lobby-arguments.part\" \"$(dirname \"$0\")/lobby-arguments\"\n");
    chmod(path.c_str(), 0755);
#endif
}

std::string SessionFixture::LobbyArguments() const {
    // The name may show before the file can be opened (Windows renames under a
    // handle of its own), so the wait is for the content.
    std::optional<std::string> arguments;
    platform::RunEventsUntil(
        [&] {
            std::ifstream file(platform::PathFromUtf8(program / "lobby-arguments"),
                               std::ios::binary);
            if (file)
                arguments.emplace(std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>());
            return arguments.has_value();
        },
        std::chrono::milliseconds(20000));
    return arguments.value_or("");
}
