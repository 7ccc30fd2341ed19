#pragma once
// An update run over a program folder in a temporary folder. Its URLs are
// answered from a table the test fills, and what the player would see is
// recorded: no window and no server.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/update_run.h"
#include "tests/support/temp_folder.h"

// Records what the run shows and asks of its host.
class RecordingHost : public RunHost {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Repaint() override { ++repaints; }
    void RequestAttention() override { ++attentionRequests; }
    void EndRun() override { ended = true; }
    void CallAfter(std::chrono::milliseconds delay, std::function<void()> call) override {
        delays.push_back(delay);
        calls.push_back(std::move(call));
    }
    // Makes every call the run asked for so far, as if their time had come.
    void MakeDueCalls() {
        for (auto due = std::exchange(calls, {}); auto& call : due) call();
    }

    std::vector<std::string> messages;
    int repaints = 0;
    int attentionRequests = 0;
    bool ended = false;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> calls;
};

// How a URL is answered.
struct ScriptedAnswer {
    enum class Kind {
        Body,             // the whole body arrives
        FailsBeforeBody,  // refused, unreachable or not 200: no download begins
        BreaksAfter,      // body arrives, then the connection breaks
    };
    Kind kind = Kind::Body;
    std::string body;
    uint64_t declaredLength = 0;  // the length the server announced; 0 when unknown
    // The byte count the engine reports for a body bound for a sink, when not its
    // size: a body of gigabytes, which a test stands in for with a few bytes.
    std::optional<uint64_t> countedSize;
};

// Answers requests one at a time, in the order they were made: downloads in
// flight together end in the order they started. A request for the URL being
// answered, or for an empty URL, starts
// nothing and fails in its turn, as the engine reports a request it cannot
// start. A URL without an answer fails before its body. A body whose hash
// differs from the expected one breaks off after it arrived, as the engine
// reports it once its retries are spent, unless checksHashes is turned off to
// see what the run does on its own. A body bound for a sink arrives there in two
// pieces, with a false start before them. A body over the request's size limit,
// by its announced length or its own, is refused after check-time, as the
// engine refuses it.
class ScriptedFetcher : public UrlFetcher {
public:
    void DownloadFile(const std::string& url, uint64_t expectedSize,
                      const std::string& expectedSha256, std::shared_ptr<BodySink> sink,
                      std::optional<uint64_t> sizeLimit, const BodySources& sources) override;
    // Drops every waiting request and the sinks they were given.
    void CancelDownloads() override;

    void Answer(const std::string& url, ScriptedAnswer answer) {
        m_answers[url] = std::move(answer);
    }
    // Answers the oldest waiting request; false when none waits.
    bool AnswerNext(UpdateRun& run);
    // The first bytes of url's body reach its sink, as a download under way
    // writes them, and nothing is reported yet.
    void FeedPart(const std::string& url, const std::string& bytes);

    std::vector<std::string> requested;
    // The hash each request expected, by URL; empty when it expected none.
    std::map<std::string, std::string> expectedSha256;
    // The size each request expected, by URL; 0 when it expected none.
    std::map<std::string, uint64_t> expectedSize;
    // Whether each request's sink could take its body as ranges, by URL.
    std::map<std::string, bool> takesRanges;
    // Where each request was to be fetched from, by URL (the answers go by URL).
    std::map<std::string, BodySources> sources;
    // Where each request's sink would fetch its chunk index, by URL.
    std::map<std::string, std::vector<BodySource>> indexPlaces;
    bool checksHashes = true;
    int cancels = 0;

private:
    std::map<std::string, ScriptedAnswer> m_answers;
    std::map<std::string, std::shared_ptr<BodySink>> m_sinks;
    std::map<std::string, std::optional<uint64_t>> m_sizeLimits;
    struct WaitingRequest {
        std::string url;
        bool refused = false;  // started nothing: it only fails
    };
    std::deque<WaitingRequest> m_waiting;
    std::string m_answering;
};

class SessionFixture {
public:
    // Every run of the fixture trusts manifestKey, as a build with that key would.
    explicit SessionFixture(std::optional<MinisignPublicKey> manifestKey = BuiltInManifestKey());
    ~SessionFixture();

    // Replaces the run by a new one over the same program folder, as the next start
    // of the program would make; answers and records start afresh.
    void NextRun();

    std::string FileUrl(const std::string& name) const;
    void Serve(const std::string& name, const std::string& body);
    void Serve(const std::string& name, ScriptedAnswer answer);

    // Starts the run and answers every request until the run waits for nothing.
    void RunToEnd();
    // Hands text to the run as a downloaded manifest, without requesting it.
    void ProcessManifestText(const std::string& manifest);
    // Answers every waiting request, those made while answering included.
    void AnswerAll();
    // The open group of downloaded files has waited its longest: it is put in
    // place.
    void PassGroupWait();

    // The names the run requested so far, then the rest of its queue in the order
    // it will request them.
    std::vector<std::string> RequestOrder() const;
    // Installs a lobby that writes the one argument it was started with to
    // "lobby-arguments" in the program folder.
    void InstallRecordingLobby(const std::string& name = "QuilloGameCenter.exe");
    // The lobby's argument once it has written it (waits a bounded time), else "".
    std::string LobbyArguments() const;

    TempFolder program;
    // The time the runs' groups of downloaded files are closed by: it stands
    // still until a test moves it.
    std::chrono::steady_clock::time_point groupTime =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    RecordingHost host;
    ScriptedFetcher fetcher;
    std::unique_ptr<UpdateRun> run;

private:
    std::unique_ptr<UpdateRun> MakeRun();

    std::optional<MinisignPublicKey> m_manifestKey;
};
