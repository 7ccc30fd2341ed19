// Requests to an https origin: the server must prove who it is with a
// certificate the trusted store vouches for, for the very host asked, and a
// redirect may not carry the request back to plain HTTP.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/internet_request.h"
#include "platform/internet_session.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/scoped_environment.h"

namespace {

constexpr char kBody[] = "the served file\n";

// The body of url, or the error that ended the request.
platform::ErrorOr<std::string> Fetch(const std::string& url) {
    platform::InternetSession session;
    session.agent = "veltrin";
    // Without retries, a failed connection comes back as the error of its first attempt.
    session.connectRetries = 0;
    auto request = platform::InternetRequest::Open(session, url);
    if (!request) return request.error();
    std::string body;
    char buffer[4096];
    for (;;) {
        const platform::ErrorOr<size_t> count = request->Read(buffer, sizeof buffer);
        if (!count) return count.error();
        // A count of zero marks the end of the body. An error on a later Read drops what was
        // collected, so a caller never sees a partial body as a success.
        if (*count == 0) return body;
        body.append(buffer, *count);
    }
}

// The members depend on their order: trustTheAuthority takes its value from certificates, so
// certificates must be declared first. SSL_CERT_FILE names the file of trusted authorities, so the
// test authority counts as trusted in these tests unless one removes the variable.
class Https : public testing::Test {
protected:
    Https() { WriteFileBytes(root / "file", kBody); }

    TempFolder root;
    TestCertificates certificates;
    ScopedEnvironment trustTheAuthority{"SSL_CERT_FILE", certificates.AuthorityFile()};
};

TEST_F(Https, OnlyAVerifiedCertificateForTheHostAsked) {
    struct Case {
        const char* name;
        NginxTls (TestCertificates::*make)(const std::string&);
        const char* subjectAltName;
        bool trusted;
    };
    // Each refused case breaks one condition only: the self-signed certificate names the right
    // address but has no trusted issuer, and the last has the trusted issuer but names another
    // host.
    const Case cases[] = {
        {"issued by the trusted authority", &TestCertificates::IssuedFor, "IP:127.0.0.1", true},
        {"self-signed", &TestCertificates::SelfSigned, "IP:127.0.0.1", false},
        {"issued for another host", &TestCertificates::IssuedFor, "DNS:updates.example", false},
    };
    for (const Case& test : cases) {
        NginxServer server(root.Path(), (certificates.*test.make)(test.subjectAltName));
        const auto body = Fetch(server.Origin() + "/file");
        if (test.trusted) {
            ASSERT_TRUE(body) << test.name << ": " << body.error().message();
            EXPECT_EQ(*body, kBody) << test.name;
        } else {
            ASSERT_FALSE(body) << test.name;
            EXPECT_EQ(body.error(), platform::CurlError(CURLE_PEER_FAILED_VERIFICATION))
                << test.name << ": " << body.error().message();
            // An empty request list shows the refusal came in the handshake, before the request
            // was sent.
            EXPECT_TRUE(server.Requests().empty()) << test.name;
        }
    }
}

TEST_F(Https, TheSystemStoreDoesNotKnowTheTestsAuthority) {
    NginxServer server(root.Path(), certificates.IssuedFor("IP:127.0.0.1"));
    // The certificate is the kind the first case above accepts, so removing the variable is what
    // makes verification fail.
    RemoveEnvironmentValue("SSL_CERT_FILE");

    const auto body = Fetch(server.Origin() + "/file");

    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), platform::CurlError(CURLE_PEER_FAILED_VERIFICATION));
}

TEST_F(Https, ARedirectMayNotStepDownToPlainHttp) {
    NginxServer plain(root.Path());
    NginxServer secureTarget(root.Path(), certificates.IssuedFor("IP:127.0.0.1"));
    // Both target servers must exist first, because their origins are written into this server's
    // redirect rules.
    NginxServer server(root.Path(), certificates.IssuedFor("IP:127.0.0.1"),
                       "location = /to-plain { return 302 " + plain.Origin() +
                           "/file; }\n"
                           "    location = /to-secure { return 302 " +
                           secureTarget.Origin() + "/file; }");

    // The secure redirect goes first to show that redirects are followed at all, so the refusal
    // below is down to the target's scheme.
    const auto stayingSecure = Fetch(server.Origin() + "/to-secure");
    ASSERT_TRUE(stayingSecure) << stayingSecure.error().message();
    EXPECT_EQ(*stayingSecure, kBody);

    const auto steppingDown = Fetch(server.Origin() + "/to-plain");
    ASSERT_FALSE(steppingDown);
    EXPECT_EQ(steppingDown.error(), platform::CurlError(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(platform::SendFireAndForgetRequest(server.Origin() + "/to-plain", "veltrin"),
              platform::CurlError(CURLE_UNSUPPORTED_PROTOCOL));
    // The plain server saw no request: the redirect was refused before it was followed.
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(Https, TheReportIsNotSentToAServerThatCannotProveItsName) {
    NginxServer server(root.Path(), certificates.SelfSigned("IP:127.0.0.1"));

    EXPECT_EQ(platform::SendFireAndForgetRequest(server.Origin() + "/file", "veltrin"),
              platform::CurlError(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
