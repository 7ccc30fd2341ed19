// Downloads from an https origin that offers HTTP/2: once its first answer has
// come over HTTP/2, the engine runs many downloads at once as the streams of one
// connection, as many as the server allows on a connection and never more than
// its own cap; only a server that allows fewer streams than the downloads under
// way sees more connections, at most the few of HTTP/1.1. An origin that
// answers over HTTP/1.1 keeps its few connections. nginx tells what it served:
// on which connection, over which protocol, and when each request began and
// ended, from which the most requests a connection served at once follow.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "download/body_sink.h"
#include "download/downloads_in_flight.h"
#include "platform/window_thread.h"
#include "tests/download/download_fixture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace std::chrono_literals;

// nginx sends a second's worth at once, then the rest at the rate: each body
// takes about a second, so that downloads started together are still running
// together at the server.
constexpr size_t kBodySize = 32 * 1024;
constexpr char kServedRate[] = "16k";

struct Origin {
    const char* label;
    // What the server announces as its limit of streams on a connection; none
    // when it does not offer HTTP/2.
    std::optional<size_t> serverStreams;
    size_t files;
    const char* protocol;
    // What the engine keeps going at once once the origin has answered.
    size_t inFlight;
    // The connections the server may see, and the requests one of them
    // carries at once.
    size_t mostConnections;
    size_t streams;
};

void PrintTo(const Origin& origin, std::ostream* out) { *out << origin.label; }

const Origin kOrigins[] = {
    {"HTTP/2, the server allows fewer streams than the engine", 8, 24, "HTTP/2.0",
     kMostDownloadsInFlight, kDownloadsInFlight, 8},
    {"HTTP/2, the server allows more streams than the engine", 128, kMostDownloadsInFlight + 16,
     "HTTP/2.0", kMostDownloadsInFlight, 1, kMostDownloadsInFlight},
    {"HTTP/1.1 over TLS", std::nullopt, 24, "HTTP/1.1", kDownloadsInFlight, kDownloadsInFlight, 1},
};

// nginx over TLS with the test authority's certificate, serving root.
class HttpsOrigin : public DownloadFixture {
protected:
    // serverStreams: what the server allows on a connection, none when it does
    // not offer HTTP/2; rate: what it sends of each body a second, none for
    // as fast as it can.
    std::unique_ptr<NginxServer> Serve(std::optional<size_t> serverStreams,
                                       std::optional<std::string> rate = std::nullopt) {
        const int port = NginxServer::FreePort();
        const NginxTls tls = certificates.IssuedFor("IP:127.0.0.1");
        std::ostringstream config;
        config << "  server {\n"
               << "    listen 127.0.0.1:" << port << " ssl" << (serverStreams ? " http2" : "")
               << ";\n"
               << "    ssl_certificate " << tls.certificate << ";\n"
               << "    ssl_certificate_key " << tls.key << ";\n"
               << "    root " << root.Path() << ";\n";
        if (serverStreams) config << "    http2_max_concurrent_streams " << *serverStreams << ";\n";
        if (rate) config << "    limit_rate " << *rate << ";\n";
        config << "  }\n";
        auto nginx = std::make_unique<NginxServer>(port, config.str());
        m_origin = "https://127.0.0.1:" + std::to_string(port);
        return nginx;
    }

    std::string Url(const std::string& name) const { return m_origin + "/" + name; }

    // Downloads a small file, whose answer tells the engine what the origin speaks.
    void FirstDownload() {
        WriteFileBytes(root / "first", "the first answer tells what the server speaks");
        window->DownloadFile(Url("first"));
        ASSERT_TRUE(log->WaitForEnd(Url("first")));
        ASSERT_EQ(log->Word(Url("first")).back(), Notification::Finished);
    }

    TempFolder root;
    TestCertificates certificates;
    ScopedEnvironment trustTheAuthority{"SSL_CERT_FILE", certificates.AuthorityFile()};

private:
    std::string m_origin;
};

class Http2Streams : public HttpsOrigin, public testing::WithParamInterface<Origin> {};

TEST_P(Http2Streams, ManyDownloadsRunAsStreamsOfAConnectionUpToTheStreamsAllowed) {
    const Origin& origin = GetParam();
    std::vector<std::string> names;
    for (size_t i = 0; i < origin.files; ++i) {
        names.push_back("f" + std::to_string(i));
        WriteFileBytes(root / names.back(), PatternBytes(kBodySize + i));
    }
    const auto nginx = Serve(origin.serverStreams, kServedRate);

    EXPECT_EQ(window->DownloadsInFlight(Url("first")), kDownloadsInFlight);
    ASSERT_NO_FATAL_FAILURE(FirstDownload());
    EXPECT_EQ(window->DownloadsInFlight(Url("first")), origin.inFlight);

    for (const std::string& name : names) window->DownloadFile(Url(name));
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string url = Url(names[i]);
        ASSERT_TRUE(log->WaitForEnd(url, 60s)) << url;
        ASSERT_EQ(log->Word(url).back(), Notification::Finished) << url;
        EXPECT_EQ(log->For(url).back().data, PatternBytes(kBodySize + i) + std::string(8, '\0'))
            << url;
    }

    const std::vector<ServedRequest> served = nginx->Served();
    ASSERT_EQ(served.size(), 1 + names.size());
    std::set<std::string> connections;
    for (const ServedRequest& request : served) {
        connections.insert(request.connection);
        EXPECT_EQ(request.protocol, origin.protocol) << request.path;
        EXPECT_EQ(request.status, 200) << request.path;
    }
    EXPECT_LE(connections.size(), origin.mostConnections);
    const size_t mostOnAConnection = MostServedAtOnce(served, true);
    EXPECT_LE(mostOnAConnection, origin.streams);
    // The downloads did run side by side, as many as a connection took.
    EXPECT_GE(mostOnAConnection + 1, origin.streams);
    EXPECT_LE(MostServedAtOnce(served, false), origin.inFlight);
    EXPECT_LE(window->WorkerCount(), origin.inFlight);
}

INSTANTIATE_TEST_SUITE_P(Origins, Http2Streams, testing::ValuesIn(kOrigins));

// Takes no byte until the test opens it, and tells when a byte first waited.
class GateSink : public BodySink {
public:
    std::error_code Append(const uint8_t*, size_t) override {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        return {};
    }
    std::error_code Restart() override { return {}; }
    void Finish() override {}

    bool Reached() {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// A stream whose reader stopped taking its body is paused with the server still
// sending; cancelling it ends that stream alone, and the connection carries the
// next download.
TEST_F(HttpsOrigin, ACancelledStreamLeavesItsConnectionToTheNextDownload) {
    const std::string large = PatternBytes(8 << 20);
    WriteFileBytes(root / "large", large);
    WriteFileBytes(root / "next", "the next download");
    const auto nginx = Serve(kMostDownloadsInFlight);
    ASSERT_NO_FATAL_FAILURE(FirstDownload());

    const auto gate = std::make_shared<GateSink>();
    window->DownloadFile(Url("large"), large.size(), "", gate);
    ASSERT_TRUE(platform::RunEventsUntil([&] { return gate->Reached(); }, 10s));
    window->CancelDownloads();
    gate->Open();
    ASSERT_TRUE(platform::RunEventsUntil([&] { return window->WorkersIdle(); }, 10s));

    window->DownloadFile(Url("next"));
    ASSERT_TRUE(log->WaitForEnd(Url("next")));
    ASSERT_EQ(log->Word(Url("next")).back(), Notification::Finished);
    EXPECT_EQ(log->For(Url("next")).back().data, "the next download" + std::string(8, '\0'));
    const std::vector<ServedRequest> served = nginx->Served();
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served.back().path, "/next");
    EXPECT_EQ(served.back().connection, served.front().connection);
}

}  // namespace
