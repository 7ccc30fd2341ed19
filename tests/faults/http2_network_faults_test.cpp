// The network faults of the table met over HTTP/2: the same faulty server, behind
// nginx over TLS, which carries each of its answers as a stream of one
// connection. A body the server breaks off reaches the run as a stream reset,
// headers it never sends as a stream that stays silent while the others go on;
// each ends as it does over HTTP/1.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "http/internet_request.h"
#include "tests/faults/network_fault_cases.h"
#include "tests/faults/network_fault_run.h"
#include "tests/faults/whole_run.h"
#include "tests/support/http2_front.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_name.h"

namespace {

using namespace std::chrono_literals;

// The fault with each answer that breaks off paced to come after its headers:
// nginx passes the headers on as they come, but when the rest of a reply and the
// end of its connection come with them, it may reset the stream before sending
// them, and the run would meet a request never answered instead (skipped, as
// the connection cut of the HTTP/2 runs shows).
NetworkFault HeadersFirst(NetworkFault fault) {
    for (testsupport::CannedReply& reply : fault.replies)
        if (reply.cutAfter && reply.delayBeforeBody == 0ms) reply.delayBeforeBody = 300ms;
    return fault;
}

// A stream reset before its first body byte can overtake the answer's headers,
// however long before the cut nginx had them (seen once in about a dozen runs
// with the headers 300 ms ahead, the machine loaded): the run then meets a
// request never answered and passes the file over. Either ending is sound; every
// other check of the run holds for both.
bool CutBeforeItsBody(const NetworkFault& fault) {
    return std::any_of(fault.replies.begin(), fault.replies.end(),
                       [](const testsupport::CannedReply& reply) { return reply.cutAfter == 0; });
}

class Http2NetworkFaults : public testing::TestWithParam<NetworkFault> {
protected:
    static void SetUpTestSuite() {
        // A stalled transfer fails after this long here rather than a minute.
        http::InternetSession::SetDefaultReceiveTimeout(1500ms);
    }
    static void TearDownTestSuite() { http::InternetSession::SetDefaultReceiveTimeout(60s); }
};

TEST_P(Http2NetworkFaults, EndInBoundedTimeInstallNothingWrongAndTheNextRunConverges) {
    WholeRunFixture run;
    const Http2Front front(run.server.Origin());
    ScopedEnvironment updateServer{"VELTRIN_UPDATE_SERVER", front.Origin()};
    ScopedEnvironment statsServer{"VELTRIN_STATS_SERVER", front.Origin()};

    const NetworkFault fault = HeadersFirst(GetParam());
    if (CutBeforeItsBody(fault))
        MeetTheFaultThenConverge(run, fault, PayloadAddress::Name, {fault.ending, Ending::Skipped});
    else
        MeetTheFaultThenConverge(run, fault, PayloadAddress::Name, {fault.ending});
}

INSTANTIATE_TEST_SUITE_P(Cases, Http2NetworkFaults, testing::ValuesIn(NetworkFaultCases()),
                         [](const testing::TestParamInfo<NetworkFault>& param) {
                             return TestNameFromLabel(param.param.label);
                         });

}  // namespace
