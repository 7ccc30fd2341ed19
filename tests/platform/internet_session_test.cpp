/*
 * Sends fire-and-forget requests to a local FaultServer and checks the error a call returns
 * against the requests the server recorded. The small helpers build canned replies, and a test
 * routes one of them before it sends, so the recorded count tells a single attempt from a retry or
 * a followed redirect. The last test uses no FaultServer and aims at a port with no listener.
 */
#include "platform/internet_session.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

#include "tests/support/fault_server.h"

namespace {

using testsupport::CannedReply;
using testsupport::FaultServer;

CannedReply Reply(int status, std::string body = {}) {
    CannedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

CannedReply Redirect(std::string location) {
    CannedReply reply;
    reply.redirectTo = std::move(location);
    return reply;
}

CannedReply StalledBody() {
    CannedReply reply = Reply(200, std::string(100000, 'x'));
    reply.stallAfter = 10;
    return reply;
}

// An hour's delay means that only the client's own time limit can end the request within a test
// run.
CannedReply Silence() {
    CannedReply reply;
    reply.delayBeforeHeaders = std::chrono::hours(1);
    return reply;
}

constexpr const char* kTarget =
    "/Ads/LogonLogo.aspx?MachineID=D41D8CD98F00B204E9800998ECF8427E&flag=3";

TEST(SendFireAndForgetRequest, SendsOneGetWithTheUserAgent) {
    FaultServer server;
    server.Route("/Ads/LogonLogo.aspx", {Reply(200, "thanks")});

    const std::error_code error =
        platform::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin");
    EXPECT_FALSE(error) << error.message();
    const auto requests = server.Requests();
    // An ASSERT, because requests[0] below must not be read from an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kTarget);
    EXPECT_EQ(requests[0].Header("User-Agent"), "veltrin");
}

TEST(SendFireAndForgetRequest, TakesAnyAnswerAsItComesWithoutFollowingIt) {
    struct Case {
        const char* name;
        CannedReply reply;
    };
    const Case cases[] = {
        {"error status", Reply(500)},
        {"redirect", Redirect("/elsewhere")},
        // A body that stalls would hold the caller until the time limit if it were read.
        {"stalled body", StalledBody()},
    };
    for (const Case& test : cases) {
        // A new server per case starts the request count at zero; a followed redirect would make
        // it two.
        FaultServer server;
        server.Route("/Ads/LogonLogo.aspx", {test.reply});
        const std::error_code error =
            platform::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin");
        EXPECT_FALSE(error) << test.name << ": " << error.message();
        EXPECT_EQ(server.Requests().size(), 1u) << test.name;
    }
}

TEST(SendFireAndForgetRequest, GivesUpOnAServerThatNeverAnswers) {
    FaultServer server;
    server.Route("/Ads/LogonLogo.aspx", {Silence()});
    EXPECT_EQ(platform::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin"),
              platform::CurlError(CURLE_OPERATION_TIMEDOUT));
    // The one recorded request shows that the time ran out on the answer, not on the connection,
    // and that no retry followed.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(SendFireAndForgetRequest, ReturnsWhenNobodyListens) {
    // A port that was just free: bound, then closed again.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still zero, so the system picks a free port, which getsockname then writes back
    // into address in network byte order.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);

    const std::string origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(platform::SendFireAndForgetRequest(origin + kTarget, "veltrin"),
              platform::CurlError(CURLE_COULDNT_CONNECT));
}

}  // namespace
