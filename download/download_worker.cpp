// The body of one download worker: fetches its URL and reports to the owner window
// through the channel, one notification at a time.
//
// A body that breaks off after the download began (cut, stalled, dripping, or
// shorter than the owner expects) is fetched again, up to three attempts in all,
// from where it broke when the server serves ranges of the same version of the
// body, and from the start when it does not. The owner hears of the download
// once: one check-time, progress that never counts a byte twice nor goes back,
// then the finished body or one error.
//
// A sink that holds the body's first bytes from an earlier run gets the rest as
// a retry would, from where they end, as long as the server still has their
// version; any other answer starts the body afresh.
//
// A sink that can take its body as ranges (a PartialBodySink) gets them first:
// the index beside the body, then one request per planned range. Whatever goes
// wrong there (no index, a server that answers a range otherwise than asked, a
// range that does not check out) costs only the bytes spent: the body is then
// fetched whole, as for any other sink.
//
// A body with several sources (see BodySources) is asked of each in turn until
// one brings it whole: the owner still hears of one download.
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "download/byte_count_headers.h"
#include "download/download_body.h"
#include "download/download_channel.h"
#include "download/notifications.h"
#include "download/partial_body_sink.h"
#include "download/transfer_report.h"
#include "download/url_escape.h"
#include "http/internet_request.h"
#include "platform/error_or.h"
#include "platform/module_path.h"
#include "platform/trace.h"
#include "signing/sha256_digest.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kReadStep = 8192;
constexpr int kAttempts = 3;
// The pause before the second and before the third attempt.
constexpr std::chrono::milliseconds kRetryPauses[kAttempts - 1] = {1000ms, 2000ms};
constexpr std::chrono::milliseconds kStopCheck = 100ms;
// How long an origin with another one after it is given to accept a connection,
// once: a dead origin costs the player this much before the next is asked. The
// last origin keeps the Internet layer's patience, with nothing after it.
constexpr std::chrono::milliseconds kQuickConnectTimeout = 5000ms;

// A failure of the request, the file or the memory; else whether the whole body
// arrived, which the server's answer, the owner or every attempt may deny.
using FetchResult = platform::ErrorOr<bool>;

// Whether a "206 Partial Content" answer goes on exactly where the body broke
// off: "bytes <from>-<last>/<total>", with the total the announced length when
// one was announced.
bool ContinuesAt(const std::string& contentRange, uint64_t from, uint64_t length) {
    const std::optional<ContentRange> range = ParseContentRange(contentRange);
    if (!range || range->first != from) return false;
    return length == 0 || range->total == length;
}

// What names the version of a body. Bytes of two answers may be joined only when
// both name the same version.
struct BodyVersion {
    std::string etag;
    std::string lastModified;

    static BodyVersion Of(const http::InternetRequest& answer) {
        return {answer.QueryInfo(http::HttpQuery::ETag),
                answer.QueryInfo(http::HttpQuery::LastModified)};
    }

    // What an If-Range may carry: the strong ETag, else the Last-Modified date.
    // A weak ETag does not promise the same bytes, so it cannot stand there.
    // Empty when the answer gave neither.
    std::string RangeValidator() const {
        if (!etag.empty() && !etag.starts_with("W/")) return etag;
        return lastModified;
    }

    bool operator==(const BodyVersion&) const = default;
};

class DownloadWorker {
public:
    explicit DownloadWorker(const DownloadThreadParam& param)
        : m_owner(*param.owner),
          m_url(param.url),
          m_expectedSize(param.expectedSize),
          m_expectedSha256(param.expectedSha256),
          m_sizeLimit(param.sizeLimit),
          m_cancelled(param.cancelled),
          m_sink(param.sink.get()),
          m_origins(param.sources.origins.empty()
                        ? std::vector<std::vector<BodySource>>{{BodySource{param.url, false}}}
                        : param.sources.origins),
          m_moreOriginsAfter(param.sources.moreOriginsAfter) {}

    // The worker runs at the process's own priority: the transfer waits on the
    // network and the disk, and at the lowest priority it crawled whenever
    // anything else ran, even jobs that had lowered their own.
    void Run() {
        // Any failure of the request, the file or the memory is the same failed
        // download to the owner; the request is already closed here.
        const FetchResult whole = FetchOrFail();
        if (!whole) Failed(whole.error());
        if (!whole || !*whole) return Fail();
        m_sink->Finish();
        if (!m_memoryBody) {
            DownFinishedParam finished{
                &m_url, nullptr, static_cast<int64_t>(m_progressBase + m_received), &Report()};
            Send(DownloadMessage::DownFinished, &finished);
            return;
        }
        platform::ErrorOr<BodyBuffer> body = m_memoryBody->Take();
        // A body gathered in a temporary file is gone from the disk before the
        // owner hears of the download's end.
        m_memoryBody.reset();
        if (!body) {
            Failed(body.error());
            return Fail();
        }
        DownFinishedParam finished{&m_url, body->Data(), body->Size(), &Report()};
        Send(DownloadMessage::DownFinished, &finished);
    }

private:
    void Fail() {
        m_memoryBody.reset();
        const DownErrorParam error{&m_url, &Report()};
        Send(DownloadMessage::Error, &error);
    }

    const TransferReport& Report() {
        m_report.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_started);
        return m_report;
    }

    // Notes why the download or its attempt failed; false, for the caller to
    // return.
    bool Failed(std::string cause) {
        m_report.failure = std::move(cause);
        return false;
    }
    bool Failed(std::error_code error) {
        return Failed(std::string(error.category().name()) + ": " + error.message());
    }

    // The answer's status, noted for the report.
    std::string Status(const http::InternetRequest& answer) {
        m_report.status = answer.QueryInfo(http::HttpQuery::StatusCode);
        return m_report.status;
    }

    // Nothing reaches an owner whose window is gone or whose engine is stopping.
    std::optional<intptr_t> Send(DownloadMessage message, const void* payload) {
        if (Abandoned()) return std::nullopt;
        return m_owner.SendMessage(message, payload);
    }

    // Only news goes out: a new attempt that starts from the beginning stays
    // silent until it passes what the owner was already told. Bytes spent on
    // ranges before the whole body count before the body's own.
    void Progress(uint64_t received, uint64_t total) {
        received += m_progressBase;
        total += m_progressBase;
        if (received <= m_shown || Abandoned()) return;
        m_shown = received;
        m_owner.PostProgress(m_url, static_cast<int64_t>(received), static_cast<int64_t>(total));
    }

    bool Abandoned() const {
        return m_owner.StopRequested() || !m_owner.IsWindow() || (m_cancelled && m_cancelled());
    }

    FetchResult FetchOrFail() {
        try {
            return Fetch();
        } catch (const std::bad_alloc&) {
            // The standard containers report exhausted memory only by throwing.
            return std::errc::not_enough_memory;
        }
    }

    // A session for requests to place. One that another origin may stand in for
    // gives up on a connection soon.
    http::InternetSession Session(const BodySource& place, bool quickConnect) {
        http::InternetSession session;
        session.agent = platform::ApplicationName();
        session.stopRequested = [this] { return Abandoned(); };
        session.transport = m_owner.Transport();
        session.cacheable = place.immutable;
        if (quickConnect) {
            session.connectTimeout = kQuickConnectTimeout;
            session.connectRetries = 0;
        }
        return session;
    }

    // Whether an origin has another to turn to after it.
    bool AnotherOriginAfter(size_t origin) const {
        return origin + 1 < m_origins.size() || m_moreOriginsAfter;
    }

    FetchResult Fetch() {
        if (PartialBodySink* partial = m_sink ? m_sink->Partial() : nullptr) {
            const PartialOutcome outcome = FetchRanges(*partial);
            if (outcome == PartialOutcome::Whole) return true;
            if (outcome == PartialOutcome::Refused || Abandoned()) return false;
            if (const std::error_code error = m_sink->Restart()) return error;
            m_progressBase = m_received;
            m_received = 0;
        }
        bool tried = false;
        for (size_t origin = 0; origin < m_origins.size(); ++origin) {
            for (const BodySource& place : m_origins[origin]) {
                if (Abandoned()) return false;
                if (tried) {
                    if (const std::error_code error = ForgetEarlierBody()) return error;
                }
                tried = true;
                const PlaceOutcome outcome = FetchFrom(place, AnotherOriginAfter(origin));
                if (outcome == PlaceOutcome::Whole) return true;
                if (outcome == PlaceOutcome::GivenUp) return false;
                if (outcome == PlaceOutcome::Unavailable) break;
            }
        }
        return false;
    }

    // How asking one address for the body turned out.
    enum class PlaceOutcome {
        Whole,        // the body arrived whole
        NotFound,     // a 404: another address of the same origin may have it
        Unavailable,  // any other failure: the next origin may have it
        GivenUp,      // the owner refused or left, or memory ran out: nothing else will do
    };

    // Notes why the address failed; the next origin may have the body.
    template <typename Cause>
    PlaceOutcome Unavailable(Cause cause) {
        Failed(std::move(cause));
        return PlaceOutcome::Unavailable;
    }

    PlaceOutcome FetchFrom(const BodySource& place, bool quickConnect) {
        const http::InternetSession session = Session(place, quickConnect);
        const std::string wireUrl = EscapeUrlForWire(place.url);
        platform::ErrorOr<http::InternetRequest> opened = OpenBody(session, wireUrl);
        if (!opened) return Unavailable(opened.error());
        http::InternetRequest& request = *opened;
        // The rest of what the sink held from an earlier run.
        const bool held = m_received > 0;

        if (!held) {
            const std::string status = Status(request);
            if (status == "404") {
                Failed("HTTP 404");
                return PlaceOutcome::NotFound;
            }
            if (status != "200") return Unavailable("HTTP " + status);
            m_version = BodyVersion::Of(request);
        }
        const std::optional<uint64_t> length =
            held ? m_length : ParseContentLength(request.QueryInfo(http::HttpQuery::ContentLength));
        if (!m_announced) {
            if (!Announce(request.QueryInfo(http::HttpQuery::LastModified)))
                return PlaceOutcome::GivenUp;
            // Refused before a byte of it is read or any room is made for it.
            if (length && ExceedsLimit(*length)) return Unavailable(LongerThanLimit(*length));
            StartAnnounced();
        } else if (length && ExceedsLimit(*length)) {
            return Unavailable(LongerThanLimit(*length));
        }
        // A length that is no count cannot tell where the body ends.
        if (!length) return Unavailable("no usable Content-Length");
        m_length = *length;
        if (!m_sink) {
            platform::ErrorOr<DownloadBody> body =
                DownloadBody::Create(static_cast<size_t>(m_length));
            if (!body) {
                Failed(body.error());
                return PlaceOutcome::GivenUp;
            }
            m_memoryBody = std::make_unique<DownloadBody>(std::move(*body));
            m_sink = m_memoryBody.get();
        }
        if (!held) m_sink->Answered(m_version.etag, m_version.lastModified, m_length);

        std::optional<http::InternetRequest> attempt(std::move(request));
        for (int number = 1;; ++number) {
            Reading reading = attempt ? ReadRest(*attempt) : Reading::Broken;
            if (reading == Reading::Whole && !HasExpectedHash()) {
                Failed("its SHA-256 is not the one listed");
                // Every byte of this body is suspect: the next attempt starts over.
                if (StartOver()) return PlaceOutcome::GivenUp;
                reading = Reading::Broken;
            }
            if (reading == Reading::Whole) break;
            if (reading == Reading::Empty || reading == Reading::TooLarge)
                return PlaceOutcome::Unavailable;
            attempt.reset();
            if (number == kAttempts) return PlaceOutcome::Unavailable;
            if (!PauseBeforeAttempt(number)) return PlaceOutcome::GivenUp;
            m_report.retries = number;
            attempt = Resume(session, wireUrl);
        }
        platform::OutputDebugString("End Download URL = " + m_url + "\n");
        return PlaceOutcome::Whole;
    }

    // What an earlier address brought, whole or in part, gives way to the body
    // of the next one.
    std::error_code ForgetEarlierBody() {
        m_length = 0;
        m_version = {};
        if (m_memoryBody) {
            // Made for the earlier body's length: the next one makes its own.
            m_memoryBody.reset();
            m_sink = nullptr;
            m_received = 0;
            m_digest.Reset();
            return {};
        }
        return m_sink ? StartOver() : std::error_code();
    }

    // The owner hears once that the download began: its check-time, whose
    // approval lets it go on.
    bool Announce(const std::string& lastModified) {
        m_announced = true;
        DownFileTimeParam checkTime{&m_url, &lastModified};
        const auto approval = Send(DownloadMessage::CheckTime, &checkTime);
        return approval && *approval != 0;
    }

    void StartAnnounced() { platform::OutputDebugString("Start Download URL = " + m_url + "\n"); }

    std::string LongerThanLimit(uint64_t length) const {
        return "a body of " + std::to_string(length) + " bytes, more than the " +
               std::to_string(*m_sizeLimit) + " listed";
    }

    // The body's first answer: the rest of what the sink holds from an earlier
    // run, when the server still has that version (as a retry asks for it),
    // else the whole body, which the sink then takes afresh.
    platform::ErrorOr<http::InternetRequest> OpenBody(const http::InternetSession& session,
                                                      const std::string& wireUrl) {
        const std::optional<HeldBody> held = m_sink ? m_sink->Held() : std::nullopt;
        if (!held) return http::InternetRequest::Open(session, wireUrl);
        const BodyVersion version{held->etag, held->lastModified};
        // Without a validator, a range could come from any version.
        if (version.RangeValidator().empty()) {
            if (const std::error_code error = m_sink->Restart()) return error;
            return http::InternetRequest::Open(session, wireUrl);
        }
        platform::ErrorOr<http::InternetRequest> opened =
            http::InternetRequest::Open(session, wireUrl, held->length, version.RangeValidator());
        if (!opened) return opened;
        const std::optional<ContentRange> range =
            ParseContentRange(opened->QueryInfo(http::HttpQuery::ContentRange));
        // The rest must tell the whole body's length: nothing else tells where it ends.
        if (Status(*opened) == "206" && BodyVersion::Of(*opened) == version && range &&
            range->total &&
            ContinuesAt(opened->QueryInfo(http::HttpQuery::ContentRange), held->length,
                        held->total)) {
            m_version = version;
            m_length = *range->total;
            m_received = held->length;
            m_digest = held->digest;
            return opened;
        }
        // A whole body, a range of another version or from elsewhere: what the
        // sink held gives way.
        if (const std::error_code error = m_sink->Restart()) return error;
        if (m_report.status == "200") return opened;
        return http::InternetRequest::Open(session, wireUrl);
    }

    enum class PartialOutcome {
        Whole,     // the ranges made the whole body
        FallBack,  // the body must come whole
        Refused,   // the owner did not approve the download
    };

    // The index, then the planned ranges, each answered exactly as asked and all
    // of the same version of the body. The ranges are asked of the body's first
    // address, by its hash when it has one: bytes that cannot change between two
    // requests, which no cache can have kept older.
    PartialOutcome FetchRanges(PartialBodySink& partial) {
        const bool quickConnect = AnotherOriginAfter(0);
        const std::optional<std::string> index = FetchIndex(partial, quickConnect);
        if (!index) return PartialOutcome::FallBack;
        const std::optional<std::vector<ByteRange>> ranges =
            partial.PlanRanges(reinterpret_cast<const uint8_t*>(index->data()), index->size(),
                               [this] { return Abandoned(); });
        if (!ranges || Abandoned()) return PartialOutcome::FallBack;
        m_received = index->size();
        uint64_t total = m_received;
        for (const ByteRange& range : *ranges) total += range.length;

        const BodySource& body = m_origins.front().front();
        const http::InternetSession session = Session(body, quickConnect);
        const std::string wireUrl = EscapeUrlForWire(body.url);
        std::optional<BodyVersion> version;
        for (const ByteRange& range : *ranges) {
            const std::string validator = version ? version->RangeValidator() : std::string();
            platform::ErrorOr<http::InternetRequest> answer = http::InternetRequest::OpenRange(
                session, wireUrl, range.first, range.Last(), validator);
            if (!answer || !AnswersRange(*answer, range)) return PartialOutcome::FallBack;
            if (version && BodyVersion::Of(*answer) != *version) return PartialOutcome::FallBack;
            if (!version) {
                version = BodyVersion::Of(*answer);
                if (!Announce(answer->QueryInfo(http::HttpQuery::LastModified)))
                    return PartialOutcome::Refused;
                StartAnnounced();
                // The index's bytes count from here: the owner hears of progress
                // only once the download has begun.
                Progress(m_received, total);
            }
            if (!ReadRange(*answer, range.length, total)) return PartialOutcome::FallBack;
        }
        if (!partial.FinishRanges()) return PartialOutcome::FallBack;
        // Everything was at hand already: the download still begins and ends.
        if (!m_announced) {
            if (!Announce({})) return PartialOutcome::Refused;
            StartAnnounced();
            Progress(m_received, total);
        }
        platform::OutputDebugString("End Download URL = " + m_url + "\n");
        return PartialOutcome::Whole;
    }

    // The whole index in memory, from the first of its addresses that has it
    // (a 404 moves on to the next), or nothing.
    std::optional<std::string> FetchIndex(const PartialBodySink& partial, bool quickConnect) {
        for (const BodySource& place : partial.IndexPlaces()) {
            platform::ErrorOr<http::InternetRequest> answer = http::InternetRequest::Open(
                Session(place, quickConnect), EscapeUrlForWire(place.url));
            if (!answer) return std::nullopt;
            const std::string status = Status(*answer);
            if (status == "404") continue;
            if (status != "200") return std::nullopt;
            const std::optional<uint64_t> length =
                ParseContentLength(answer->QueryInfo(http::HttpQuery::ContentLength));
            if (!length || *length == 0 || *length > partial.IndexSizeLimit()) return std::nullopt;
            std::string index(static_cast<size_t>(*length), '\0');
            if (!ReadExactly(*answer, reinterpret_cast<uint8_t*>(index.data()), index.size()))
                return std::nullopt;
            return index;
        }
        return std::nullopt;
    }

    // "206" with exactly the range asked for, of a body of the size expected.
    bool AnswersRange(const http::InternetRequest& answer, const ByteRange& range) {
        if (Status(answer) != "206") return false;
        const std::optional<ContentRange> given =
            ParseContentRange(answer.QueryInfo(http::HttpQuery::ContentRange));
        return given && given->first == range.first && given->last == range.Last() &&
               (m_expectedSize == 0 || given->total == m_expectedSize);
    }

    // Reads exactly size bytes, which must end the answer's body.
    bool ReadExactly(http::InternetRequest& answer, uint8_t* into, size_t size) {
        while (size > 0) {
            if (Abandoned()) return false;
            const platform::ErrorOr<size_t> got = answer.Read(into, size);
            if (!got || *got == 0) return false;
            m_report.bytes += *got;
            into += *got;
            size -= *got;
        }
        uint8_t beyond;
        const platform::ErrorOr<size_t> end = answer.Read(&beyond, sizeof beyond);
        return end && *end == 0;
    }

    // A range's bytes on to the sink; they must end the answer's body.
    bool ReadRange(http::InternetRequest& answer, uint64_t length, uint64_t total) {
        uint8_t chunk[kReadStep];
        while (length > 0) {
            if (Abandoned()) return false;
            const platform::ErrorOr<size_t> got =
                answer.Read(chunk, static_cast<size_t>(std::min<uint64_t>(length, sizeof chunk)));
            if (!got || *got == 0) return false;
            m_report.bytes += *got;
            if (m_sink->Append(chunk, *got)) return false;
            length -= *got;
            m_received += *got;
            Progress(m_received, total);
        }
        return ReadExactly(answer, chunk, 0);
    }

    enum class Reading {
        Whole,     // the body is complete
        Broken,    // it broke off, stalled or fell short: worth another attempt
        Empty,     // the server completed an empty answer: there is nothing to fetch
        TooLarge,  // it outgrew the owner's limit: no other attempt would do better
    };

    bool ExceedsLimit(uint64_t size) const { return m_sizeLimit && size > *m_sizeLimit; }

    // The body gathered so far is dropped; the next attempt starts from its
    // first byte.
    std::error_code StartOver() {
        m_received = 0;
        m_digest.Reset();
        return m_sink->Restart();
    }

    // Room left before the announced length (unlimited when it is unknown).
    uint64_t Room() const {
        return m_length != 0 ? m_length - m_received : std::numeric_limits<uint64_t>::max();
    }

    // Reads the rest of the body from request.
    Reading ReadRest(http::InternetRequest& request) {
        uint8_t chunk[kReadStep];
        while (!Abandoned()) {
            const platform::ErrorOr<size_t> got =
                request.Read(chunk, static_cast<size_t>(std::min<uint64_t>(Room(), sizeof chunk)));
            if (!got) {
                Failed(got.error());
                return Reading::Broken;
            }
            if (*got == 0) break;
            m_report.bytes += *got;
            if (ExceedsLimit(m_received + *got)) {
                Failed(LongerThanLimit(m_received + *got));
                return Reading::TooLarge;
            }
            if (const std::error_code error = m_sink->Append(chunk, *got)) {
                Failed(error);
                return Reading::Broken;
            }
            m_received += *got;
            // A body without a hash to meet is spared the cost of one, and one
            // whose sink hashes it is spared a second.
            if (!m_expectedSha256.empty() && !m_sink->BodyDigest()) m_digest.Add(chunk, *got);
            Progress(m_received, m_length);
        }
        if (Abandoned()) return Reading::Broken;
        if (m_length != 0 && m_received != m_length)
            Failed("the body ended after " + std::to_string(m_received) + " of " +
                   std::to_string(m_length) + " bytes");
        if (m_length != 0) return m_received == m_length ? Reading::Whole : Reading::Broken;
        // Without a length only the connection tells where the body ends.
        const platform::ErrorOr<size_t> end = request.QueryDataAvailable();
        if (!end) Failed(end.error());
        if (!end || *end != 0) return Reading::Broken;
        if (m_received == 0) {
            Failed("an empty body");
            return Reading::Empty;
        }
        // A body that ends with its connection cannot tell a cut from its end; the
        // size the owner expects can.
        const bool chunked = request.QueryInfo(http::HttpQuery::TransferEncoding).find("chunked") !=
                             std::string::npos;
        if (chunked || m_expectedSize == 0 || m_received == m_expectedSize) return Reading::Whole;
        Failed("the body ended with its connection after " + std::to_string(m_received) +
               " of the " + std::to_string(m_expectedSize) + " bytes listed");
        return Reading::Broken;
    }

    // Whether the body gathered so far is the one the owner expects by its hash.
    bool HasExpectedHash() const {
        if (m_expectedSha256.empty()) return true;
        const Sha256Digest* sinks = m_sink ? m_sink->BodyDigest() : nullptr;
        return (sinks ? *sinks : m_digest).Hex() == m_expectedSha256;
    }

    // Waits before the next attempt; false when the owner gave up meanwhile.
    bool PauseBeforeAttempt(int failedAttempt) {
        const auto end = std::chrono::steady_clock::now() + kRetryPauses[failedAttempt - 1];
        while (std::chrono::steady_clock::now() < end) {
            if (Abandoned()) return false;
            std::this_thread::sleep_for(kStopCheck);
        }
        return !Abandoned();
    }

    // Asks again, for the rest where the body broke off, as long as the server
    // still has the version begun. An answer with the rest of that version
    // continues the body; a whole body of the same length starts it afresh;
    // anything else fails this attempt. Nothing of another version is ever
    // joined to what arrived: on an unsigned release nothing else would notice.
    std::optional<http::InternetRequest> Resume(const http::InternetSession& session,
                                                const std::string& wireUrl) {
        const std::string validator = m_version.RangeValidator();
        // Without a validator, a range could come from any version: start over.
        if (validator.empty() && m_received > 0 && StartOver()) return std::nullopt;
        platform::ErrorOr<http::InternetRequest> opened =
            http::InternetRequest::Open(session, wireUrl, m_received, validator);
        if (!opened) {
            Failed(opened.error());
            return std::nullopt;
        }
        if (Status(*opened) == "206") {
            if (m_received > 0 && BodyVersion::Of(*opened) == m_version &&
                ContinuesAt(opened->QueryInfo(http::HttpQuery::ContentRange), m_received, m_length))
                return std::move(*opened);
            // A server that answers a range of another version despite the
            // If-Range, or a range from elsewhere: the whole body, afresh.
            if (StartOver()) return std::nullopt;
            opened = http::InternetRequest::Open(session, wireUrl);
            if (!opened) {
                Failed(opened.error());
                return std::nullopt;
            }
        }
        return StartedAfresh(std::move(*opened));
    }

    // A whole new body in answer, which the body so far gives way to.
    std::optional<http::InternetRequest> StartedAfresh(http::InternetRequest answer) {
        if (Status(answer) != "200") {
            Failed("HTTP " + m_report.status);
            return std::nullopt;
        }
        const std::optional<uint64_t> length =
            ParseContentLength(answer.QueryInfo(http::HttpQuery::ContentLength));
        if (length != m_length) {
            Failed("a whole body of another length in answer to a retry");
            return std::nullopt;
        }
        if (StartOver()) return std::nullopt;
        m_version = BodyVersion::Of(answer);
        m_sink->Answered(m_version.etag, m_version.lastModified, m_length);
        return answer;
    }

    DownloadChannel& m_owner;
    const std::string& m_url;
    const uint64_t m_expectedSize;
    const std::string& m_expectedSha256;
    const std::optional<uint64_t> m_sizeLimit;
    const std::function<bool()>& m_cancelled;
    // Where the body goes: the owner's sink, else m_memoryBody.
    BodySink* m_sink;
    // Where the body is fetched, origin by origin (see BodySources).
    const std::vector<std::vector<BodySource>> m_origins;
    const bool m_moreOriginsAfter;
    std::unique_ptr<DownloadBody> m_memoryBody;
    // The announced length, 0 when unknown, and the bytes of the body so far.
    uint64_t m_length = 0;
    uint64_t m_received = 0;
    // The version of the body so far: of the answer it started from.
    BodyVersion m_version;
    // Follows the body through every attempt: continued by a resumed range,
    // started over with the body.
    Sha256Digest m_digest;
    uint64_t m_shown = 0;
    // What was fetched for ranges before the body had to come whole.
    uint64_t m_progressBase = 0;
    bool m_announced = false;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    TransferReport m_report;
};

}  // namespace

int DownloadThreadProc(DownloadThreadParam* param) {
    const std::unique_ptr<DownloadThreadParam> owned(param);
    DownloadWorker(*owned).Run();
    return 0;
}
