#pragma once
// What a player who holds a file's previous version fetches for its new one:
// the whole payload, or, for a chunked payload, its index and the ranges of the
// chunks the previous version lacks, planned exactly as the updater plans them.
#include <cstdint>
#include <filesystem>

#include "tools/publish/payload_writer.h"
#include "tools/publish/published_manifest.h"

struct UpdateCost {
    uint64_t bytes = 0;
    uint64_t requests = 0;

    UpdateCost& operator+=(const UpdateCost& other) {
        bytes += other.bytes;
        requests += other.requests;
        return *this;
    }
};

// previous is the item the served release lists for the file, read from
// outputFolder before the new release replaces it; none for a new file.
// nextIndexSize is the size of next's index as served.
UpdateCost EstimateUpdate(const std::filesystem::path& outputFolder, const PublishedItem* previous,
                          const StagedPayload& next, uint64_t nextIndexSize);
