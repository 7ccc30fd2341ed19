#pragma once
// The network faults a whole update run meets, as data: which item's requests
// meet them, the server's answers, and how the run must end. One table for the
// runs inside the test process and for the Windows program's runs under wine.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fault_server.h"

// A release by served name (a name ending in ".zlib" is served compressed).
using ServedRelease = std::map<std::string, std::string>;

// The release installed before each faulty run, and the one it fetches.
extern const ServedRelease kOldRelease;
extern const ServedRelease kNewRelease;
// The new content of the item most faults cut ("data/b.dat").
extern const std::string kCutItemContent;

// How the faulty run ends.
enum class Ending {
    Skipped,    // the file is passed over; the lobby starts
    Reported,   // the player is told the download broke; no lobby
    Recovered,  // a retry brought the file whole; the lobby starts
};

struct NetworkFault {
    const char* label;
    std::string item;  // the item whose requests meet the fault
    std::vector<testsupport::CannedReply> replies;
    Ending ending;
    // How it ends when the item is fetched by its hash, where that differs: a
    // whole body of another hash is then a broken download.
    std::optional<Ending> endingByHash;
};

inline void PrintTo(const NetworkFault& fault, std::ostream* out) { *out << fault.label; }

std::string FaultBytes(size_t count, char seed);

// The new content of "data/b.dat", cut after at bytes.
testsupport::CannedReply CutB(
    size_t at, testsupport::CannedReply::Length length = testsupport::CannedReply::Length::Exact);

// Every fault, each bound in time by the receive time-out the runs are given.
std::vector<NetworkFault> NetworkFaultCases();

// The fault's replies as served at path, the address the run asks first: a
// redirect to the item's own address goes to path instead, so that a loop stays
// one when the item is fetched by its hash.
std::vector<testsupport::CannedReply> RepliesAt(const NetworkFault& fault, const std::string& path);
