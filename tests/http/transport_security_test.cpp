// Requests to an https origin: the server must prove who it is with a
// certificate the trusted store vouches for, for the very host asked, and a
// redirect may not carry the request back to plain HTTP.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "http/internet_request.h"
#include "http/internet_session.h"
#include "platform/run_environment.h"
#include "tests/support/read_body.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#if !defined(_WIN32)
#include "tests/support/nginx_server.h"
#include "tests/support/test_certificates.h"
#endif

namespace {

// Compared byte for byte, so the final newline has to survive the transfer too.
constexpr char kBody[] = "the served file\n";

// The body of url, or the error that ended the request.
platform::ErrorOr<std::string> Fetch(const std::string& url) {
    // Each call builds a new session, after the fixture has set SSL_CERT_FILE. Errors come from
    // two places, opening the request or reading its body, and the caller sees both in the same
    // ErrorOr.
    http::InternetSession session;
    session.agent = "veltrin";
    // Without retries the first failure is the one the test gets to see.
    session.connectRetries = 0;
    auto request = http::InternetRequest::Open(session, url);
    if (!request) return request.error();
    return testsupport::ReadWholeBody(*request);
}

#if !defined(_WIN32)
// Each test starts its own nginx servers over `root`, with certificates made on the spot. The
// members depend on their order: `certificates` must exist before `trustTheAuthority`, whose
// initializer asks it for the authority's file.
class Https : public testing::Test {
protected:
    Https() { WriteFileBytes(root / "file", kBody); }

    TempFolder root;
    TestCertificates certificates;
    ScopedEnvironment trustTheAuthority{"SSL_CERT_FILE", certificates.AuthorityFile()};
};

// A refusal must happen in the TLS handshake, before the request is sent. That is why the refused
// cases also check that the server logged no request at all.
TEST_F(Https, OnlyAVerifiedCertificateForTheHostAsked) {
    struct Case {
        const char* name;
        // A pointer to member lets each row pick how its certificate is made; the loop calls it on
        // the fixture's `certificates`.
        NginxTls (TestCertificates::*make)(const std::string&);
        const char* subjectAltName;
        bool trusted;
    };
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
            EXPECT_EQ(body.error(), http::CurlError(CURLE_PEER_FAILED_VERIFICATION))
                << test.name << ": " << body.error().message();
            EXPECT_TRUE(server.Requests().empty()) << test.name;
        }
    }
}

// The certificate is of the kind accepted above; only the variable is gone. The refusal shows that
// acceptance in the other tests comes from SSL_CERT_FILE, not from checks that let everything
// through.
TEST_F(Https, TheSystemStoreDoesNotKnowTheTestsAuthority) {
    NginxServer server(root.Path(), certificates.IssuedFor("IP:127.0.0.1"));
    RemoveEnvironmentValue("SSL_CERT_FILE");

    const auto body = Fetch(server.Origin() + "/file");

    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), http::CurlError(CURLE_PEER_FAILED_VERIFICATION));
}

TEST_F(Https, ARedirectMayNotStepDownToPlainHttp) {
    // Both targets are started before `server`, because their origins are written into its
    // configuration as the redirects' destinations.
    NginxServer plain(root.Path());
    NginxServer secureTarget(root.Path(), certificates.IssuedFor("IP:127.0.0.1"));
    NginxServer server(root.Path(), certificates.IssuedFor("IP:127.0.0.1"),
                       "location = /to-plain { return 302 " + plain.Origin() +
                           "/file; }\n"
                           "    location = /to-secure { return 302 " +
                           secureTarget.Origin() + "/file; }");

    // The redirect to another https server goes first: it proves that redirects are followed, so
    // the failure below can only be due to the target's scheme.
    const auto stayingSecure = Fetch(server.Origin() + "/to-secure");
    ASSERT_TRUE(stayingSecure) << stayingSecure.error().message();
    EXPECT_EQ(*stayingSecure, kBody);

    const auto steppingDown = Fetch(server.Origin() + "/to-plain");
    ASSERT_FALSE(steppingDown);
    // This is libcurl's code for a redirect to a protocol the request does not allow.
    EXPECT_EQ(steppingDown.error(), http::CurlError(CURLE_UNSUPPORTED_PROTOCOL));
    // The report is sent by a function of its own, so the rule is checked for it separately, on
    // the same redirect.
    EXPECT_EQ(http::SendFireAndForgetRequest(server.Origin() + "/to-plain", "veltrin"),
              http::CurlError(CURLE_UNSUPPORTED_PROTOCOL));
    // Covers both attempts: neither the download nor the report reached the plain server.
    EXPECT_TRUE(plain.Requests().empty());
}

// The report's query can carry the machine's ID, so it matters that nothing is sent before the
// certificate has been checked.
TEST_F(Https, TheReportIsNotSentToAServerThatCannotProveItsName) {
    NginxServer server(root.Path(), certificates.SelfSigned("IP:127.0.0.1"));

    EXPECT_EQ(http::SendFireAndForgetRequest(server.Origin() + "/file", "veltrin"),
              http::CurlError(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_TRUE(server.Requests().empty());
}

#else
// Under wine nothing Linux can be started, so scripts/test-windows starts the
// servers (scripts/https-test-servers) and names them in the environment: one
// whose certificate the test authority issued for 127.0.0.1, one self-signed,
// one issued for another host, and a plain one.
class Https : public testing::Test {
protected:
    static std::string Setting(const char* name) {
        const char* value = std::getenv(name);
        // Member initializers call this, where an ASSERT could not return. A missing variable is
        // therefore recorded as a failure and an empty string is returned, as building a
        // std::string from a null pointer is not allowed.
        if (!value)
            ADD_FAILURE() << name << " is not set: run the tests through scripts/test-windows";
        return value ? value : "";
    }

    // The requests a server has answered so far, as "<status> <path>".
    static std::vector<std::string> Requests(const std::string& role) {
        // The setting is a plain prefix: it must end in its own separator, as nothing is put
        // between it and the role.
        return LinesOf(Setting("VELTRIN_TLS_LOGS") + role + ".log");
    }
    // The protocol each of those requests was served over ("HTTP/2.0", "HTTP/1.1").
    static std::vector<std::string> Protocols(const std::string& role) {
        return LinesOf(Setting("VELTRIN_TLS_LOGS") + role + ".protocols");
    }
    // The file is read anew on each call, so calls before and after a request show the lines it
    // added.
    static std::vector<std::string> LinesOf(const std::string& file) {
        std::vector<std::string> lines;
        std::istringstream log(ReadFileBytes(file));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    const std::string trusted = Setting("VELTRIN_TLS_TRUSTED");
    const std::string selfSigned = Setting("VELTRIN_TLS_SELF_SIGNED");
    const std::string otherHost = Setting("VELTRIN_TLS_OTHER_HOST");
    ScopedEnvironment trustTheAuthority{"SSL_CERT_FILE", Setting("VELTRIN_TLS_AUTHORITY")};
};

TEST_F(Https, OnlyAVerifiedCertificateForTheHostAsked) {
    const auto body = Fetch(trusted + "/file");
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, kBody);

    // The role names the server's log, the origin its address. The first pair is spelled out so
    // that the type of the braced second one is known.
    for (const auto& [role, origin] :
         {std::pair{"self_signed", selfSigned}, {"other_host", otherHost}}) {
        // These servers outlive a single test and their logs keep growing, so a refusal is shown
        // by an unchanged count, not by an empty log.
        const size_t answered = Requests(role).size();
        const auto refused = Fetch(origin + "/file");
        ASSERT_FALSE(refused) << role;
        EXPECT_EQ(refused.error(), http::CurlError(CURLE_PEER_FAILED_VERIFICATION))
            << role << ": " << refused.error().message();
        EXPECT_EQ(Requests(role).size(), answered) << role;
    }
}

TEST_F(Https, TheSystemStoreDoesNotKnowTheTestsAuthority) {
    // Only the test process forgets the authority; the server and its certificate stay the same as
    // in the accepted case.
    RemoveEnvironmentValue("SSL_CERT_FILE");

    const auto body = Fetch(trusted + "/file");

    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), http::CurlError(CURLE_PEER_FAILED_VERIFICATION));
}

TEST_F(Https, ARedirectMayNotStepDownToPlainHttp) {
    const auto stayingSecure = Fetch(trusted + "/to-secure");
    ASSERT_TRUE(stayingSecure) << stayingSecure.error().message();
    EXPECT_EQ(*stayingSecure, kBody);

    // Counted once, before both attempts, so the check at the end covers the download and the
    // report together.
    const size_t plainAnswered = Requests("plain").size();
    const auto steppingDown = Fetch(trusted + "/to-plain");
    ASSERT_FALSE(steppingDown);
    EXPECT_EQ(steppingDown.error(), http::CurlError(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(http::SendFireAndForgetRequest(trusted + "/to-plain", "veltrin"),
              http::CurlError(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(Requests("plain").size(), plainAnswered);
}

// Schannel offers HTTP/2 by ALPN to a server that speaks it as well as HTTP/1.1;
// under wine libcurl never offers it (it takes wine's Schannel to lack ALPN), and
// the request goes over HTTP/1.1 as well.
TEST_F(Https, AServerOfferingHttp2IsSpokenToInItOrInHttp11UnderWine) {
    const bool underWine = platform::SystemDescription().find("(wine ") != std::string::npos;
    const size_t answered = Protocols("trusted").size();

    const auto body = Fetch(trusted + "/file");

    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, kBody);
    const std::vector<std::string> protocols = Protocols("trusted");
    // One fetch adds exactly one line, which makes back() the protocol of this very request and
    // not of an earlier one.
    ASSERT_EQ(protocols.size(), answered + 1);
    EXPECT_EQ(protocols.back(), underWine ? "HTTP/1.1" : "HTTP/2.0");
}

TEST_F(Https, TheReportIsNotSentToAServerThatCannotProveItsName) {
    const size_t answered = Requests("self_signed").size();
    EXPECT_EQ(http::SendFireAndForgetRequest(selfSigned + "/file", "veltrin"),
              http::CurlError(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(Requests("self_signed").size(), answered);
}
#endif

}  // namespace
