/*
 * Makes up the contents of two releases and a table of server answers that go wrong while the
 * second is fetched over the first. The contents come from one byte generator, so runs and checks
 * agree on them without stored files. Except for the HTML page, each fault strikes data/b.dat.
 * RepliesAt then fits the replies of one entry to the address a run asks first.
 */
#include "tests/faults/network_fault_cases.h"

using namespace std::chrono_literals;
using testsupport::CannedReply;

// Each byte is the seed plus i * 7919 modulo 251, narrowed to a char: the offsets go 0, 138, 25
// and repeat after 251 bytes. Two different seeds give different bytes at every index, so a file
// joined from old and new parts matches neither release.
std::string FaultBytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

const ServedRelease kOldRelease = {
    {"a.dat", FaultBytes(3000, 'a')},
    {"data/b.dat", FaultBytes(40000, 'b')},
    {"data/c.dat.zlib", FaultBytes(9000, 'c')},
};
const ServedRelease kNewRelease = {
    {"a.dat", FaultBytes(3100, 'A')},
    {"data/b.dat", FaultBytes(41000, 'B')},
    {"data/c.dat.zlib", FaultBytes(9100, 'C')},
};
// Has to stay below kNewRelease: objects in one file are initialised from top to bottom, and at()
// needs the finished map.
const std::string kCutItemContent = kNewRelease.at("data/b.dat");

namespace {

constexpr char kItemPath[] = "/download/Quilloupdate/";

}  // namespace

CannedReply CutB(size_t at, CannedReply::Length length) {
    return CannedReply{.body = kCutItemContent, .length = length, .cutAfter = at};
}

std::vector<CannedReply> RepliesAt(const NetworkFault& fault, const std::string& path) {
    std::vector<CannedReply> replies = fault.replies;
    // Works on a copy, so the table entry stays usable for other addresses. Only a redirect to the
    // item's own address is rewritten; the ftp one stays as it is.
    for (CannedReply& reply : replies)
        if (reply.redirectTo == kItemPath + fault.item) reply.redirectTo = path;
    return replies;
}

std::vector<NetworkFault> NetworkFaultCases() {
    // 20500 of the 41000 bytes.
    const size_t half = kCutItemContent.size() / 2;
    // A second reply in a list is the answer to the retry, which the recovered cases need. Where
    // the last field is left out, endingByHash is empty and the test falls back to ending.
    return {
        {"cut at the first byte", "data/b.dat", {CutB(0)}, Ending::Reported},
        {"cut after one byte", "data/b.dat", {CutB(1)}, Ending::Reported},
        {"cut halfway", "data/b.dat", {CutB(half)}, Ending::Reported},
        {"cut one byte short", "data/b.dat", {CutB(kCutItemContent.size() - 1)}, Ending::Reported},
        {"chunked, cut halfway",
         "data/b.dat",
         {CutB(half, CannedReply::Length::Chunked)},
         Ending::Reported},
        {"close-delimited, cut halfway",
         "data/b.dat",
         {CutB(half, CannedReply::Length::Absent)},
         Ending::Reported},
        {"accepted and never answered",
         "data/b.dat",
         {CannedReply{.body = kCutItemContent, .delayBeforeHeaders = 1h}},
         Ending::Skipped},
        {"stalled mid-body",
         "data/b.dat",
         {CannedReply{.body = kCutItemContent, .stallAfter = half}},
         Ending::Reported},
        {"a drip of a byte a second",
         "data/b.dat",
         {CannedReply{.body = kCutItemContent, .chunkSize = 1, .delayBetweenChunks = 1s}},
         Ending::Reported},
        {"a redirect loop",
         "data/b.dat",
         {CannedReply{.redirectTo = kItemPath + std::string("data/b.dat")}},
         Ending::Skipped},
        {"a redirect to another scheme",
         "data/b.dat",
         {CannedReply{.redirectTo = "ftp://127.0.0.1/b.dat"}},
         Ending::Skipped},
        {"enormous headers",
         "data/b.dat",
         {CannedReply{.headers = {{"X-Padding", std::string(300000, 'p')}},
                      .body = kCutItemContent}},
         Ending::Skipped},
        {"a 200 with an HTML error page for a payload",
         "data/c.dat.zlib",
         {CannedReply{.body = "<html><body>Service unavailable</body></html>"}},
         Ending::Skipped,
         Ending::Reported},
        {"cut halfway, then resumed from where it broke",
         "data/b.dat",
         {CutB(half), CannedReply{.body = kCutItemContent, .acceptsRanges = true}},
         Ending::Recovered},
        {"cut halfway, then served again from the start",
         "data/b.dat",
         {CutB(half), CannedReply{.body = kCutItemContent}},
         Ending::Recovered},
    };
}
