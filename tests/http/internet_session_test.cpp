/*
 * Runs http::SendFireAndForgetRequest against a FaultServer that each test builds on its own, and
 * judges it by two things: the std::error_code it returns and the requests the server recorded.
 * Routes are keyed by path, while the request also carries a query, so the tests look at `target`
 * for the whole and at `path` for the part before the query. Failures are compared with
 * http::CurlError of one curl code, which pins the reason for a failure and not just that there
 * was one.
 */
#include "http/internet_session.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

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

// Headers arrive, but the body stops after 10 of its 100000 bytes, so a caller that waits for the
// whole body gets nowhere.
CannedReply StalledBody() {
    CannedReply reply = Reply(200, std::string(100000, 'x'));
    reply.stallAfter = 10;
    return reply;
}

// An hour is far beyond the one-second limit of the test that uses this, so only the client's own
// time limit can end the request.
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

    // An error_code is true when it holds an error, so EXPECT_FALSE means success here.
    const std::error_code error =
        http::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin");
    EXPECT_FALSE(error) << error.message();
    const auto requests = server.Requests();
    // ASSERT rather than EXPECT: the lines below index requests[0], which must exist.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kTarget);
    EXPECT_EQ(requests[0].Header("User-Agent"), "veltrin");
}

// Success means that an answer came, not that it was a good one: a 500 returns no error and is not
// retried, as the single recorded request shows.
TEST(SendFireAndForgetRequest, TakesAnyFinalAnswerAsItComes) {
    struct Case {
        const char* name;
        CannedReply reply;
    };
    const Case cases[] = {
        {"error status", Reply(500)},
        // A body that stalls would hold the caller until the time limit if it were read.
        {"stalled body", StalledBody()},
    };
    for (const Case& test : cases) {
        FaultServer server;
        server.Route("/Ads/LogonLogo.aspx", {test.reply});
        const std::error_code error =
            http::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin");
        EXPECT_FALSE(error) << test.name << ": " << error.message();
        EXPECT_EQ(server.Requests().size(), 1u) << test.name;
    }
}

// The report's path redirects `hops` times: through /hop/1, /hop/2 and so on,
// the last one to /final, which answers.
void RouteRedirectChain(FaultServer& server, int hops) {
    // Number 0 is the report's own path. With hops = 2 the chain is /Ads/LogonLogo.aspx to /hop/1
    // to /final.
    const auto hop = [](int number) {
        return number == 0 ? std::string("/Ads/LogonLogo.aspx") : "/hop/" + std::to_string(number);
    };
    for (int number = 0; number < hops; ++number) {
        server.Route(hop(number), {Redirect(number + 1 == hops ? "/final" : hop(number + 1))});
    }
    server.Route("/final", {Reply(200, "thanks")});
}

TEST(SendFireAndForgetRequest, FollowsRedirectsWithinHttpAndTheLimit) {
    struct Case {
        const char* name;
        int hops;               // redirects on the server's own origin
        const char* elsewhere;  // or one redirect to this URL
        bool answered;
        std::size_t requests;
        const char* lastPath;
    };
    // The limit is five redirects. Five make six requests: the report's path, /hop/1 to /hop/4 and
    // /final. With six, /hop/5 is still asked as the sixth request, but its redirect is not
    // followed, so /final never is. A redirect out of HTTP fails at once, after the one request
    // that brought it.
    const Case cases[] = {
        {"one redirect", 1, nullptr, true, 2, "/final"},
        {"five redirects", 5, nullptr, true, 6, "/final"},
        {"six redirects", 6, nullptr, false, 6, "/hop/5"},
        {"to another scheme", 0, "ftp://127.0.0.1/Ads/LogonLogo.aspx", false, 1,
         "/Ads/LogonLogo.aspx"},
        {"to a local file", 0, "file:///etc/hostname", false, 1, "/Ads/LogonLogo.aspx"},
    };
    for (const Case& test : cases) {
        FaultServer server;
        // A case with `elsewhere` set ignores its `hops`.
        if (test.elsewhere != nullptr) {
            server.Route("/Ads/LogonLogo.aspx", {Redirect(test.elsewhere)});
        } else {
            RouteRedirectChain(server, test.hops);
        }
        const std::error_code error =
            http::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin");
        EXPECT_EQ(!error, test.answered) << test.name << ": " << error.message();
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), test.requests) << test.name;
        EXPECT_EQ(requests.back().path, test.lastPath) << test.name;
        for (const auto& request : requests) {
            EXPECT_EQ(request.Header("User-Agent"), "veltrin") << test.name;
        }
    }
}

TEST(SendFireAndForgetRequest, WaitsForAHostSlowerThanTenSeconds) {
    FaultServer server;
    CannedReply slow = Reply(200, "thanks");
    // This test really takes twelve seconds. It passes no time limit, so the default one has to be
    // longer than that.
    slow.delayBeforeHeaders = std::chrono::seconds(12);
    server.Route("/Ads/LogonLogo.aspx", {slow});
    const std::error_code error =
        http::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin");
    EXPECT_FALSE(error) << error.message();
}

TEST(SendFireAndForgetRequest, GivesUpOnAServerThatNeverAnswers) {
    FaultServer server;
    server.Route("/Ads/LogonLogo.aspx", {Silence()});
    EXPECT_EQ(http::SendFireAndForgetRequest(server.Origin() + kTarget, "veltrin",
                                                 std::chrono::milliseconds(1000)),
              http::CurlError(CURLE_OPERATION_TIMEDOUT));
    // The request did reach the server, and running out of time did not send it again.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(SendFireAndForgetRequest, ReturnsWhenNobodyListens) {
    // A port that was just free: a server's, gone again.
    std::string origin;
    {
        // The origin is copied out before the block ends, since the server and its port go away
        // with the block.
        const FaultServer gone;
        origin = gone.Origin();
    }
    EXPECT_EQ(http::SendFireAndForgetRequest(origin + kTarget, "veltrin"),
              http::CurlError(CURLE_COULDNT_CONNECT));
}

}  // namespace
