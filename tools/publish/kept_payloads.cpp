/*
 * Hashes the served payload of each file planned as unchanged, on several threads, and decides
 * whether it stays so. The plan is altered in place: a confirmed file gets its hash filled in,
 * while the others lose their published item and become changed.
 */
#include "tools/publish/kept_payloads.h"

#include <numeric>
#include <vector>

#include "signing/sha256_digest.h"
#include "tools/publish/chunked_reader.h"
#include "tools/publish/parallel_for.h"
#include "tools/publish/progress_meter.h"

namespace fs = std::filesystem;

namespace {

std::string Sha256Of(const fs::path& path, ProgressMeter& meter) {
    Sha256Digest digest;
    ReadInChunks(path, [&](const char* data, size_t length) {
        digest.Add(reinterpret_cast<const uint8_t*>(data), length);
        meter.AddBytes(length);
        return true;
    });
    return digest.Hex();
}

}  // namespace

void ConfirmKeptPayloads(PublishPlan& plan, const fs::path& outputFolder, unsigned jobs,
                         const PublisherConsole& console) {
    // These point into plan.files, so nothing may be added to or removed from it until the loop
    // below is done.
    std::vector<PlannedFile*> kept;
    for (PlannedFile& planned : plan.files)
        if (planned.change == Change::Unchanged) kept.push_back(&planned);
    const uint64_t bytes = std::accumulate(
        kept.begin(), kept.end(), uint64_t{0},
        [](uint64_t sum, const PlannedFile* p) { return sum + p->published->size; });
    ProgressMeter meter(console.err, console.terminal, "checking", kept.size(), bytes);
    // Each turn works on a different planned file, so no two threads write to the same one.
    ParallelFor(kept.size(), jobs, [&](size_t i) {
        PlannedFile& planned = *kept[i];
        const std::string sha256 = Sha256Of(outputFolder / planned.published->name, meter);
        // An index that no longer matches its hash would send players to fetch
        // whole payloads: the file is written anew, index and all.
        const std::string& index = planned.published->chunkIndex;
        // A file without a chunk index has nothing to compare and passes.
        const bool indexIntact = index.empty() || Sha256Of(outputFolder / index, meter) ==
                                                      planned.published->chunkIndexSha256;
        if (indexIntact &&
            (planned.published->sha256.empty() || planned.published->sha256 == sha256)) {
            planned.published->sha256 = sha256;
        } else {
            planned.change = Change::Changed;
            // The reference index points into the item dropped here and must not be used
            // afterwards.
            planned.published.reset();
        }
        meter.FileDone();
    });
}
