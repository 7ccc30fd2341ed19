// The body of one download worker: fetches its URL and reports to the owner window
// through the channel, one synchronous notification at a time.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "download/download_channel.h"
#include "download/notifications.h"
#include "download/url_escape.h"
#include "platform/error_or.h"
#include "platform/internet_request.h"
#include "platform/module_path.h"
#include "platform/temp_file.h"
#include "platform/thread_priority.h"
#include "platform/trace.h"
#include "platform/zeroed_buffer.h"

namespace {

constexpr size_t kReadStep = 8192;
constexpr size_t kZeroTail = 8;
constexpr char kTempFilePrefix[] = "foo";

// The body as the owner receives it: size bytes followed by 8 zero bytes.
class BodyBuffer {
public:
    static platform::ErrorOr<BodyBuffer> Allocate(size_t size) {
        platform::ErrorOr<platform::ZeroedBuffer> block =
            platform::ZeroedBuffer::Allocate(size + kZeroTail);
        if (!block) return block.error();
        return BodyBuffer(std::move(*block), size);
    }

    uint8_t* Data() const { return m_block.Data(); }
    int32_t Size() const { return static_cast<int32_t>(m_size); }

private:
    BodyBuffer(platform::ZeroedBuffer block, size_t size)
        : m_block(std::move(block)), m_size(size) {}

    platform::ZeroedBuffer m_block;
    size_t m_size;
};

// A failure of the request, the file or the memory; else the body, or nothing
// when the server's answer, the owner or an incomplete transfer leaves none.
using FetchResult = platform::ErrorOr<std::optional<BodyBuffer>>;

FetchResult NoBody() { return std::optional<BodyBuffer>(); }

// The Content-Length text as a number: leading digits after optional white space
// and an optional sign, 0 when there are none.
int64_t LeadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// How many body bytes are ready; a failed query counts as none, which ends the
// reading loop, and the check of the body's end then finds the failure.
size_t ReadyCount(platform::InternetRequest& request) {
    const platform::ErrorOr<size_t> ready = request.QueryDataAvailable();
    return ready ? *ready : 0;
}

class DownloadWorker {
public:
    explicit DownloadWorker(const DownloadThreadParam& param)
        : m_owner(*param.owner), m_url(param.url) {}

    void Run() {
        platform::SetCurrentThreadPriorityIdle();
        // Any failure of the request, the file or the memory is the same failed
        // download to the owner; the request is already closed here.
        const FetchResult body = FetchOrFail();
        if (body && *body) {
            DownFinishedParam finished{&m_url, (*body)->Data(), (*body)->Size()};
            Send(DownloadMessage::DownFinished, &finished);
        } else {
            Send(DownloadMessage::Error, &m_url);
        }
    }

private:
    // Nothing reaches an owner whose window is gone or whose engine is stopping.
    std::optional<intptr_t> Send(DownloadMessage message, const void* payload) {
        if (Abandoned()) return std::nullopt;
        return m_owner.SendMessage(message, payload);
    }

    void Progress(int32_t received, int32_t total) {
        if (!Abandoned()) m_owner.PostProgress(m_url, received, total);
    }

    bool Abandoned() const { return m_owner.StopRequested() || !m_owner.IsWindow(); }

    FetchResult FetchOrFail() {
        try {
            return Fetch();
        } catch (const std::bad_alloc&) {
            // The standard containers report exhausted memory only by throwing.
            return std::errc::not_enough_memory;
        }
    }

    FetchResult Fetch() {
        platform::InternetSession session;
        session.agent = platform::ApplicationName();
        session.stopRequested = [this] { return Abandoned(); };
        platform::ErrorOr<platform::InternetRequest> opened =
            platform::InternetRequest::Open(session, EscapeUrlForWire(m_url));
        if (!opened) return opened.error();
        platform::InternetRequest& request = *opened;

        if (request.QueryInfo(platform::HttpQuery::StatusCode) == "407") {
            std::string userName;
            std::string password;
            ProxyValidateParam credentials{&m_url, &userName, &password};
            Send(DownloadMessage::ProxyValidate, &credentials);
            // Credentials that cannot be set show as the proxy's next refusal.
            request.SetProxyCredentials(userName, password);
            if (const std::error_code error = request.SendRequest()) return error;
        }
        if (request.QueryInfo(platform::HttpQuery::StatusCode) != "200") return NoBody();

        const std::string lastModified = request.QueryInfo(platform::HttpQuery::LastModified);
        DownFileTimeParam checkTime{&m_url, &lastModified};
        const auto approval = Send(DownloadMessage::CheckTime, &checkTime);
        if (!approval || *approval == 0) return NoBody();

        const int64_t length = LeadingNumber(request.QueryInfo(platform::HttpQuery::ContentLength));
        Send(DownloadMessage::StartDownload, &m_url);
        platform::OutputDebugString("Start Download URL = " + m_url + "\n");
        // Sizes travel as signed 32-bit counts; a length that does not fit, or a
        // negative one, cannot be handed over.
        if (length < 0 || length > std::numeric_limits<int32_t>::max()) return NoBody();
        FetchResult body = length != 0 ? ReadKnownLength(request, static_cast<size_t>(length))
                                       : ReadUnknownLength(request);
        // A failure ends the fetch at once; only a route that ran its course is traced.
        if (!body) return body;
        platform::OutputDebugString("End Download URL = " + m_url + "\n");
        return body;
    }

    FetchResult ReadKnownLength(platform::InternetRequest& request, size_t length) {
        platform::ErrorOr<BodyBuffer> body = BodyBuffer::Allocate(length);
        if (!body) return body.error();
        size_t remaining = length;
        while (remaining > 0 && !Abandoned()) {
            const platform::ErrorOr<size_t> got =
                request.Read(body->Data() + (length - remaining), std::min(remaining, kReadStep));
            if (!got) return got.error();
            if (*got == 0) break;
            remaining -= *got;
            Progress(static_cast<int32_t>(length - remaining), static_cast<int32_t>(length));
        }
        // A body that ended short, or a transfer stopped part-way, is never handed over.
        if (remaining != 0) return NoBody();
        return std::optional<BodyBuffer>(std::move(*body));
    }

    FetchResult ReadUnknownLength(platform::InternetRequest& request) {
        platform::ErrorOr<platform::TempFile> file = platform::TempFile::Create(kTempFilePrefix);
        if (!file) return file.error();
        std::vector<uint8_t> chunk;
        size_t available = ReadyCount(request);
        while (available != 0 && !Abandoned()) {
            chunk.resize(available);
            const platform::ErrorOr<size_t> got = request.Read(chunk.data(), available);
            if (!got) return got.error();
            if (const std::error_code error = file->Append(chunk.data(), *got)) return error;
            if (file->Size() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return NoBody();
            Progress(static_cast<int32_t>(file->Size()), 0);
            available = ReadyCount(request);
        }
        chunk = {};
        if (available != 0 || Abandoned()) return NoBody();
        // Only a body whose end the connection confirms is complete.
        const platform::ErrorOr<size_t> end = request.QueryDataAvailable();
        if (!end || *end != 0) return NoBody();
        if (file->Size() == 0) return NoBody();
        platform::ErrorOr<BodyBuffer> body =
            BodyBuffer::Allocate(static_cast<size_t>(file->Size()));
        if (!body) return body.error();
        if (const std::error_code error =
                file->ReadBack(body->Data(), static_cast<size_t>(file->Size())))
            return error;
        return std::optional<BodyBuffer>(std::move(*body));
    }

    DownloadChannel& m_owner;
    const std::string& m_url;
};

}  // namespace

int DownloadThreadProc(DownloadThreadParam* param) {
    const std::unique_ptr<DownloadThreadParam> owned(param);
    DownloadWorker(*owned).Run();
    return 0;
}
