#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "session/partial_record.h"

class IncomingFile;
class TiXmlElement;

// The index entry of one item of a manifest or ledger document.
struct ManifestItem {
    TiXmlElement* element = nullptr;  // owned by the document that holds it
    std::string version;
};

// One file to fetch in this run, keyed by its download URL.
struct PendingFile {
    std::string installPath;
    std::string name;  // the item's name as the manifest gives it
    uint64_t size = 0;
    // The payload's hash when the manifest is signed or the file is fetched by
    // it, else empty: the body must have it.
    std::string sha256;
    // The payload's chunk index and its hash (empty when unknown); no URL when
    // the item has none, or none the run may trust.
    std::string chunkIndexUrl;
    std::string chunkIndexSha256;
    // What the run counts this file's download as in its byte total: its size,
    // until a download from ranges tells how much it fetches.
    uint64_t countedBytes = 0;
    // Where its body goes while it downloads; none before and after.
    std::shared_ptr<IncomingFile> incoming;
    // What an earlier run kept of its download, claimed for it.
    std::optional<PartialRecord> kept;
};
