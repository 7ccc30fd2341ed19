#pragma once
// The large downloads that earlier runs kept unfinished in the program folder
// (see partial_record.h), from the sweep at a run's start until its manifest
// tells which of them the run still wants: those of an item it fetches under
// the same name and version. The rest go then. Any kept longer than
// kLongestKept, and any whose content or record is missing or unreadable, go at
// once. Without a manifest nothing more goes: the next run decides.
//
// Used on the run's thread; each call blocks while it deletes.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "session/partial_record.h"

// A download of at least this many bytes (by the size the manifest lists for
// its payload) keeps its content across runs: below it, a cut download costs
// little to fetch again, and a record for every small file would cost more.
inline constexpr uint64_t kKeptDownloadSize = uint64_t{8} << 20;

class KeptPartials {
public:
    static constexpr std::chrono::hours kLongestKept{24 * 7};

    // appFolder ends in "/"; found lists the kept contents and records the
    // sweep passed over in it. now is the present time.
    KeptPartials(const std::string& appFolder, const std::vector<std::string>& found,
                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    KeptPartials() = default;

    // The record kept for the file an item lands on (by its key, see
    // InstalledFileKey), when it was kept for that item name and version: the
    // kept content is the caller's from then on.
    std::optional<PartialRecord> Claim(const std::string& fileKey, const std::string& name,
                                       const std::string& version);
    // Deletes every kept download not claimed: the manifest no longer wants it.
    void DeleteUnclaimed();

    size_t Size() const { return m_kept.size(); }

private:
    struct Kept {
        std::string target;
        PartialRecord record;
    };
    // By the key of the file each was kept for.
    std::map<std::string, Kept> m_kept;
};

// Deletes a kept download's content and record beside target.
void DeleteKeptDownload(const std::string& target);
