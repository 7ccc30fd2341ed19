#pragma once
// What a publishing run tells the operator at its end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct PublishTally {
    size_t listed = 0;
    size_t newFiles = 0;
    size_t changed = 0;
    size_t unchanged = 0;
    size_t withdrawn = 0;
    uint64_t contentBytes = 0;         // of every listed file
    uint64_t servedBytes = 0;          // of their payloads
    uint64_t writtenContentBytes = 0;  // of the files written this time
    uint64_t writtenServedBytes = 0;
    std::optional<size_t> deletedPayloads;  // nothing when old payloads were kept
    uint64_t serial = 0;
    std::string signingKeyId;     // as minisign shows it; empty when unsigned
    bool staleSignature = false;  // an unsigned release over a signed one: its signature goes
    size_t chunked = 0;           // listed files cut into chunks
    size_t chunkedWritten = 0;    // of them, written this time
    // What a player of the previous release fetches, and what it would without chunks.
    uint64_t updateBytes = 0;
    uint64_t updateRequests = 0;
    uint64_t wholeUpdateBytes = 0;
    // Releases whose payloads stay served by hash, and how many by-hash
    // payloads of older ones went; nothing when none could go.
    size_t keptReleases = 0;
    std::optional<size_t> deletedByHash;
};

std::string PublishSummary(const PublishTally& tally);

// The same for a dry run, whose payloads are not written, so not measured.
std::string DryRunSummary(const PublishTally& tally);
