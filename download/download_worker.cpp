// The body of one download worker: fetches its URL and reports to the owner window
// through the channel, one synchronous notification at a time.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/download_channel.h"
#include "download/notifications.h"
#include "download/url_escape.h"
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
    explicit BodyBuffer(size_t size)
        : m_block(std::make_unique<platform::ZeroedBuffer>(size + kZeroTail)), m_size(size) {}

    uint8_t* Data() const { return m_block->Data(); }
    int32_t Size() const { return static_cast<int32_t>(m_size); }

private:
    std::unique_ptr<platform::ZeroedBuffer> m_block;
    size_t m_size;
};

// The Content-Length text as a number: leading digits after optional white space
// and an optional sign, 0 when there are none.
int64_t LeadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

class DownloadWorker {
public:
    explicit DownloadWorker(const DownloadThreadParam& param)
        : m_owner(*param.owner), m_url(param.url) {}

    void Run() {
        platform::SetCurrentThreadPriorityIdle();
        std::optional<BodyBuffer> body;
        try {
            body = Fetch();
        } catch (const std::exception&) {
            // Any failure of the request, the file or the memory is the same
            // failed download to the owner; the request is already closed here.
            body.reset();
        }
        if (body) {
            DownFinishedParam finished{&m_url, body->Data(), body->Size()};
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

    std::optional<BodyBuffer> Fetch() {
        platform::InternetSession session;
        session.agent = platform::ApplicationName();
        session.stopRequested = [this] { return Abandoned(); };
        platform::InternetRequest request(session, EscapeUrlForWire(m_url));

        if (request.QueryInfo(platform::HttpQuery::StatusCode) == "407") {
            std::string userName;
            std::string password;
            ProxyValidateParam credentials{&m_url, &userName, &password};
            Send(DownloadMessage::ProxyValidate, &credentials);
            request.SetProxyCredentials(userName, password);
            request.SendRequest();
        }
        if (request.QueryInfo(platform::HttpQuery::StatusCode) != "200") return std::nullopt;

        const std::string lastModified = request.QueryInfo(platform::HttpQuery::LastModified);
        DownFileTimeParam checkTime{&m_url, &lastModified};
        const auto approval = Send(DownloadMessage::CheckTime, &checkTime);
        if (!approval || *approval == 0) return std::nullopt;

        const int64_t length = LeadingNumber(request.QueryInfo(platform::HttpQuery::ContentLength));
        Send(DownloadMessage::StartDownload, &m_url);
        platform::OutputDebugString("Start Download URL = " + m_url + "\n");
        // Sizes travel as signed 32-bit counts; a length that does not fit, or a
        // negative one, cannot be handed over.
        if (length < 0 || length > std::numeric_limits<int32_t>::max()) return std::nullopt;
        auto body = length != 0 ? ReadKnownLength(request, static_cast<size_t>(length))
                                : ReadUnknownLength(request);
        platform::OutputDebugString("End Download URL = " + m_url + "\n");
        return body;
    }

    std::optional<BodyBuffer> ReadKnownLength(platform::InternetRequest& request, size_t length) {
        BodyBuffer body(length);
        size_t remaining = length;
        while (remaining > 0 && !Abandoned()) {
            const size_t got =
                request.Read(body.Data() + (length - remaining), std::min(remaining, kReadStep));
            if (got == 0) break;
            remaining -= got;
            Progress(static_cast<int32_t>(length - remaining), static_cast<int32_t>(length));
        }
        // A body that ended short, or a transfer stopped part-way, is never handed over.
        if (remaining != 0) return std::nullopt;
        return body;
    }

    std::optional<BodyBuffer> ReadUnknownLength(platform::InternetRequest& request) {
        platform::TempFile file(kTempFilePrefix);
        std::vector<uint8_t> chunk;
        size_t available = request.QueryDataAvailable().value_or(0);
        while (available != 0 && !Abandoned()) {
            chunk.resize(available);
            const size_t got = request.Read(chunk.data(), available);
            file.Append(chunk.data(), got);
            if (file.Size() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return std::nullopt;
            Progress(static_cast<int32_t>(file.Size()), 0);
            available = request.QueryDataAvailable().value_or(0);
        }
        chunk = {};
        if (available != 0 || Abandoned()) return std::nullopt;
        // Only a body whose end the connection confirms is complete.
        if (request.QueryDataAvailable() != size_t{0}) return std::nullopt;
        if (file.Size() == 0) return std::nullopt;
        BodyBuffer body(static_cast<size_t>(file.Size()));
        file.ReadBack(body.Data(), static_cast<size_t>(file.Size()));
        return body;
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
