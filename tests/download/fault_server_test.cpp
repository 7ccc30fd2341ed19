// The test server itself: what a plain HTTP client sees of each kind of reply.
#include "tests/support/fault_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

using testsupport::CannedReply;
using testsupport::FaultServer;

// Drives the server over real HTTP with libcurl and checks the status, headers, body and transfer
// result a client ends up with. A test registers canned replies with Route, or a folder with
// ServeDirectory, then calls Fetch, which makes one transfer on a fresh handle and returns what
// arrived. A failed transfer keeps its error code beside the bytes received before it, so tests of
// cut replies can check both. libcurl's global set-up has to precede the first Fetch: the fixture
// does it once for its suite, and the lifetime test does it for itself.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
};

// Serves as libcurl's callback for body and headers alike, so target must point to a std::string.
// The data has no terminating null, hence the explicit length; returning any other count would
// make libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The range is given without its unit, such as "4-", and null sends no Range header. A non-empty
// ifRange goes out verbatim, so an entity tag must bring its own quotes.
Fetched Fetch(const std::string& url, bool followRedirects = false, const char* range = nullptr,
              const std::string& ifRange = {}) {
    Fetched result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    // libcurl keeps only the pointer to this list, so the list has to live until the transfer is
    // over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        ifRange.empty() ? nullptr : curl_slist_append(nullptr, ("If-Range: " + ifRange).c_str()),
        curl_slist_free_all);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    if (range) curl_easy_setopt(easy.get(), CURLOPT_RANGE, range);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    // Bypasses any proxy named in the environment, which would otherwise answer in the server's
    // place.
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, Append);
    // When redirects are followed, the headers of each response are gathered in this one string.
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &result.headers);
    result.code = curl_easy_perform(easy.get());
    // Read even after a failure: a cut reply still has its status, and 0 means that no response
    // came.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

class FaultServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
    // GoogleTest builds a new fixture for each test, so routes and recorded requests start empty.
    FaultServer server;
};

TEST_F(FaultServerTest, SuccessiveRepliesThenTheLastRepeats) {
    CannedReply refused;
    refused.status = 407;
    refused.reason = "Proxy Authentication Required";
    CannedReply ok;
    ok.body = "hello";
    ok.headers = {{"Last-Modified", "Tue, 15 Nov 1994 12:45:26 GMT"}};
    server.Route("/a", {refused, ok});

    EXPECT_EQ(Fetch(server.Origin() + "/a").status, 407);
    for (int i = 0; i < 2; ++i) {
        // The query plays no part in finding the route. The first pass takes the second reply, the
        // next one shows it repeating.
        const Fetched second = Fetch(server.Origin() + "/a?x=1");
        EXPECT_EQ(second.status, 200);
        EXPECT_EQ(second.body, "hello");
        EXPECT_NE(second.headers.find("Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT"),
                  std::string::npos);
        EXPECT_NE(second.headers.find("Content-Length: 5"), std::string::npos);
    }
    EXPECT_EQ(Fetch(server.Origin() + "/elsewhere").status, 404);
}

TEST_F(FaultServerTest, LengthsAndCutsAsDeclared) {
    CannedReply absent;
    absent.body = "no length here";
    absent.length = CannedReply::Length::Absent;
    CannedReply cut;
    cut.body = "0123456789";
    // The client is still told to expect ten bytes but gets five, which libcurl reports as a
    // partial file. Without a length, as in the reply above, the end of the connection ends the
    // body and the transfer succeeds.
    cut.cutAfter = 5;
    CannedReply overDeclared;
    overDeclared.body = "abc";
    overDeclared.length = CannedReply::Length::Declared;
    overDeclared.declaredLength = 10;
    server.Route("/absent", {absent});
    server.Route("/cut", {cut});
    server.Route("/declared", {overDeclared});

    const Fetched whole = Fetch(server.Origin() + "/absent");
    EXPECT_EQ(whole.code, CURLE_OK);
    EXPECT_EQ(whole.body, "no length here");
    EXPECT_EQ(whole.headers.find("Content-Length"), std::string::npos);

    const Fetched partial = Fetch(server.Origin() + "/cut");
    EXPECT_EQ(partial.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(partial.body, "01234");

    const Fetched shortBody = Fetch(server.Origin() + "/declared");
    EXPECT_EQ(shortBody.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(shortBody.body, "abc");
}

TEST_F(FaultServerTest, RedirectLeadsToTheNamedPath) {
    CannedReply redirect;
    redirect.redirectTo = "/target";
    CannedReply target;
    target.body = "arrived";
    server.Route("/start", {redirect});
    server.Route("/target", {target});

    EXPECT_EQ(Fetch(server.Origin() + "/start").status, 302);
    const Fetched followed = Fetch(server.Origin() + "/start", true);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
}

TEST_F(FaultServerTest, DirectoryServesDecodedNamesAndRecordsRequests) {
    TempFolder folder;
    WriteFileBytes(folder / "sub dir\\é.txt", "file bytes");
    server.ServeDirectory("/files/", folder.Path());

    // The escapes stand for a space, a backslash and the two UTF-8 bytes of é.
    const Fetched found = Fetch(server.Origin() + "/files/sub%20dir%5C%C3%A9.txt");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body, "file bytes");
    EXPECT_EQ(Fetch(server.Origin() + "/files/missing").status, 404);
    EXPECT_EQ(Fetch(server.Origin() + "/files/../etc/passwd").status, 404);

    // The two requests answered with 404 are recorded too, which makes three.
    ASSERT_TRUE(server.WaitForRequests(3, std::chrono::seconds(5)));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/files/sub%20dir%5C%C3%A9.txt");
    EXPECT_EQ(requests[0].path, "/files/sub dir\\é.txt");
    // libcurl sends this header as "Host", so the lookup must ignore case.
    EXPECT_TRUE(requests[0].Header("host").has_value());
}

TEST(FaultServerLifetime, DestructionEndsParkedConnections) {
    curl_global_init(CURL_GLOBAL_ALL);
    std::unique_ptr<FaultServer> server = std::make_unique<FaultServer>();
    CannedReply stalled;
    stalled.body = std::string(100, 'x');
    stalled.stallAfter = 10;
    CannedReply slow;
    // Far longer than the test may run, so that only the server's destruction can end this
    // request.
    slow.delayBeforeHeaders = std::chrono::hours(1);
    server->Route("/stalled", {stalled});
    server->Route("/slow", {slow});
    // Copied beforehand because the threads must not touch the server while it is being destroyed.
    const std::string origin = server->Origin();

    Fetched stalledResult;
    Fetched slowResult;
    std::thread first([&] { stalledResult = Fetch(origin + "/stalled"); });
    std::thread second([&] { slowResult = Fetch(origin + "/slow"); });
    // Both requests must have reached the server before it goes, or there would be no parked
    // connection to end.
    ASSERT_TRUE(server->WaitForRequests(2, std::chrono::seconds(10)));
    server.reset();
    first.join();
    second.join();
    // Both clients were cut off rather than answered in full.
    EXPECT_NE(stalledResult.code, CURLE_OK);
    // An upper bound, since the connection may end before the client has read all ten bytes.
    EXPECT_LE(stalledResult.body.size(), 10u);
    EXPECT_NE(slowResult.code, CURLE_OK);
}

TEST_F(FaultServerTest, SendsAChunkedBodyWholeOrCutInsideAChunk) {
    CannedReply whole{.body = "0123456789", .length = CannedReply::Length::Chunked, .chunkSize = 4};
    CannedReply cut = whole;
    // The chunks hold 4, 4 and 2 bytes, so the cut falls two bytes into the second.
    cut.cutAfter = 6;
    server.Route("/whole", {whole});
    server.Route("/cut", {cut});

    const Fetched complete = Fetch(server.Origin() + "/whole");
    EXPECT_EQ(complete.code, CURLE_OK);
    EXPECT_EQ(complete.body, "0123456789");
    EXPECT_NE(complete.headers.find("Transfer-Encoding: chunked"), std::string::npos);
    const Fetched broken = Fetch(server.Origin() + "/cut");
    EXPECT_NE(broken.code, CURLE_OK);
    EXPECT_EQ(broken.body, "012345");
}

TEST_F(FaultServerTest, AnswersARangeFromItsStartWhenItAcceptsRanges) {
    CannedReply reply{.body = "0123456789", .acceptsRanges = true};
    server.Route("/r", {reply});

    const Fetched partial = Fetch(server.Origin() + "/r", false, "4-");
    EXPECT_EQ(partial.status, 206);
    EXPECT_EQ(partial.body, "456789");
    EXPECT_NE(partial.headers.find("Content-Range: bytes 4-9/10"), std::string::npos);
    // The last byte is number 9, so this range starts just past the end and the whole body comes
    // back with 200.
    const Fetched beyond = Fetch(server.Origin() + "/r", false, "10-");
    EXPECT_EQ(beyond.status, 200);
    EXPECT_EQ(beyond.body, "0123456789");
}

TEST_F(FaultServerTest, AnswersARangeOnlyForTheVersionItsIfRangeNames) {
    const std::string lastModified = "Tue, 15 Nov 1994 12:45:26 GMT";
    // The reply's current version is "v2". Its tag or its date earns the range, while an older tag
    // gets the whole body, as does a weak one, because If-Range needs a strong match. The last
    // case ignores the header and sends the range despite the old tag.
    struct {
        std::string ifRange;
        bool ignoresIfRange;
        long status;
    } const cases[] = {
        {"\"v2\"", false, 206},   {lastModified, false, 206}, {"\"v1\"", false, 200},
        {"W/\"v2\"", false, 200}, {"\"v1\"", true, 206},
    };
    for (const auto& c : cases) {
        // Routing the same path again has to replace the earlier reply, or the last case would
        // meet one that heeds If-Range.
        server.Route("/r", {CannedReply{
                               .headers = {{"ETag", "\"v2\""}, {"Last-Modified", lastModified}},
                               .body = "0123456789",
                               .acceptsRanges = true,
                               .ignoresIfRange = c.ignoresIfRange,
                           }});
        const Fetched fetched = Fetch(server.Origin() + "/r", false, "4-", c.ifRange);
        EXPECT_EQ(fetched.status, c.status) << c.ifRange << " " << c.ignoresIfRange;
        EXPECT_EQ(fetched.body, c.status == 206 ? "456789" : "0123456789") << c.ifRange;
    }
}

}  // namespace
