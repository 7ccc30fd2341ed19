// Requests that share one transport, as an engine's downloads do.
#include "http/transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/internet_request.h"
#include "tests/support/fault_server.h"
#include "tests/support/read_body.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CannedReply;

// The body of url, or the error that ended the request.
platform::ErrorOr<std::string> Fetch(const http::InternetSession& session, const std::string& url) {
    auto request = http::InternetRequest::Open(session, url);
    if (!request) return request.error();
    return testsupport::ReadWholeBody(*request);
}

// A request beyond the connections an origin is given waits for one of them to
// be free; the time it waits is neither time spent connecting nor silence of the
// server, however short those time-outs.
TEST(Transport, ARequestBeyondTheConnectionsWaitsItsTurnWithoutItsTimeOutsRunning) {
    testsupport::FaultServer server;
    server.KeepConnectionsAlive();
    CannedReply slow{.body = std::string(16 * 1024, 's')};
    slow.chunkSize = 1024;
    slow.delayBetweenChunks = 50ms;
    server.Route("/slow", {slow});
    server.Route("/waiting", {CannedReply{.body = "waited its turn"}});

    http::InternetSession session;
    session.agent = "veltrin";
    session.transport = std::make_shared<http::Transport>();
    session.connectTimeout = 200ms;
    session.receiveTimeout = 300ms;
    session.connectRetries = 0;
    const size_t connections = session.transport->ConcurrentRequests(server.Origin());
    std::atomic<size_t> whole{0};
    std::vector<std::thread> readers;
    for (size_t i = 0; i < connections; ++i)
        readers.emplace_back([&] {
            const auto body = Fetch(session, server.Origin() + "/slow");
            if (body && *body == slow.body) ++whole;
        });
    ASSERT_TRUE(server.WaitForRequests(connections, 5s));

    const auto waited = Fetch(session, server.Origin() + "/waiting");
    for (std::thread& reader : readers) reader.join();

    ASSERT_TRUE(waited) << waited.error().message();
    EXPECT_EQ(*waited, "waited its turn");
    EXPECT_EQ(whole.load(), connections);
    for (const auto& request : server.Requests()) EXPECT_LE(request.connection, connections);
}

}  // namespace
