// The download layer on hostile server answers. The input is the raw bytes a
// server sends back: status line, headers, body, chunked or not. A loopback server
// in this process sends them to every connection, and the request is opened,
// queried and read to its end as the download worker does. Every proxy variable
// names that server too, so a redirect, wherever it points, comes back to it
// instead of leaving the machine.
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/canned_response_server.h"
#include "fuzz/fuzz_check.h"
#include "http/internet_request.h"

namespace {

CannedResponseServer* g_server = nullptr;

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < word.size() && std::tolower(static_cast<unsigned char>(text[at + i])) == word[i])
            ++i;
        if (i == word.size()) return true;
    }
    return false;
}

// Reads the body as the worker does: ask what is ready, take it, alternately
// whole and in two parts, until the end or an error.
platform::ErrorOr<std::string> ReadBody(http::InternetRequest& request) {
    std::string body;
    for (bool split = false;; split = !split) {
        const platform::ErrorOr<size_t> available = request.QueryDataAvailable();
        if (!available) return available.error();
        if (*available == 0) {
            char probe;
            const platform::ErrorOr<size_t> after = request.Read(&probe, 1);
            FUZZ_CHECK(after && *after == 0, "bytes arrived after the end of the body");
            return body;
        }
        std::string chunk(*available, '\0');
        const size_t first = split ? *available / 2 : *available;
        const platform::ErrorOr<size_t> head = request.Read(chunk.data(), first);
        FUZZ_CHECK(head && *head == first, "fewer bytes read than were ready");
        const platform::ErrorOr<size_t> rest =
            request.Read(chunk.data() + first, *available - first);
        FUZZ_CHECK(rest && *rest == *available - first, "fewer bytes read than were ready");
        body += chunk;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_server = new CannedResponseServer();
    const std::string proxy = g_server->Origin();
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
        setenv(name, proxy.c_str(), 1);
    unsetenv("NO_PROXY");
    unsetenv("no_proxy");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view response(reinterpret_cast<const char*>(data), size);
    g_server->SetResponse(std::string(response));

    http::InternetSession session;
    session.agent = "veltrin";
    session.connectRetries = 0;
    // Nothing here ever waits for the network: the server has sent all it will
    // and closed. A stall would be a finding, so it must not be waited out.
    session.receiveTimeout = std::chrono::milliseconds(5000);
    platform::ErrorOr<http::InternetRequest> request =
        http::InternetRequest::Open(session, g_server->Origin() + "/download/file.bin");
    if (!request) return 0;

    for (http::HttpQuery query :
         {http::HttpQuery::StatusCode, http::HttpQuery::LastModified,
          http::HttpQuery::ContentLength}) {
        const std::string value = request->QueryInfo(query);
        FUZZ_CHECK(value.size() <= size, "a header value longer than the response");
    }
    const platform::ErrorOr<std::string> body = ReadBody(*request);
    if (!body) return 0;
    FUZZ_CHECK(body->size() <= size, "a body longer than the response");
    // Without chunked encoding the body travels as it stands: it is a piece of
    // the response, byte for byte.
    if (!ContainsIgnoringCase(response, "chunked"))
        FUZZ_CHECK(response.find(*body) != std::string_view::npos,
                   "the body is not the bytes the server sent");
    return 0;
}
