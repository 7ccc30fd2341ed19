#include "session/kept_partials.h"

#include <set>

#include "platform/directory.h"
#include "release/file_key.h"
#include "release/file_suffixes.h"

namespace {

// A record saved further ahead than this comes from a clock that was wrong
// then or is wrong now: its age cannot be told.
constexpr std::chrono::hours kClockSkew{24};

// The target a kept file lies beside, or nothing for a name of another kind.
std::optional<std::string> TargetOf(const std::string& path) {
    for (const std::string_view suffix : {kPartialContentSuffix, kPartialRecordSuffix})
        if (path.ends_with(suffix)) return path.substr(0, path.size() - suffix.size());
    return std::nullopt;
}

}  // namespace

KeptPartials::KeptPartials(const std::string& appFolder, const std::vector<std::string>& found,
                           std::chrono::system_clock::time_point now) {
    std::set<std::string> contents;
    std::set<std::string> records;
    for (const std::string& path : found) {
        const std::optional<std::string> target = TargetOf(path);
        if (!target) continue;
        (path.ends_with(kPartialContentSuffix) ? contents : records).insert(*target);
    }
    const auto savedNow = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    for (const std::string& target : contents) {
        if (!records.contains(target)) DeleteKeptDownload(target);
    }
    for (const std::string& target : records) {
        const std::optional<PartialRecord> record =
            contents.contains(target) ? PartialRecord::Load(PartialRecordPath(target))
                                      : std::nullopt;
        const std::chrono::seconds saved{record ? record->saved : 0};
        const bool fresh = record && saved <= savedNow + kClockSkew &&
                           savedNow - saved <= std::chrono::seconds(kLongestKept);
        if (!fresh || !target.starts_with(appFolder)) {
            DeleteKeptDownload(target);
            continue;
        }
        const std::string key = InstalledFileKey(target.substr(appFolder.size()));
        // Two kept for one file (names the file system takes for one): neither
        // can be told to be the one the file's download left.
        if (const auto [kept, added] = m_kept.try_emplace(key, Kept{target, *record}); !added) {
            DeleteKeptDownload(kept->second.target);
            DeleteKeptDownload(target);
            m_kept.erase(kept);
        }
    }
}

std::optional<PartialRecord> KeptPartials::Claim(const std::string& fileKey,
                                                 const std::string& name,
                                                 const std::string& version) {
    const auto kept = m_kept.find(fileKey);
    if (kept == m_kept.end() || kept->second.record.name != name ||
        kept->second.record.version != version)
        return std::nullopt;
    PartialRecord record = std::move(kept->second.record);
    m_kept.erase(kept);
    return record;
}

void KeptPartials::DeleteUnclaimed() {
    for (const auto& [key, kept] : m_kept) DeleteKeptDownload(kept.target);
    m_kept.clear();
}

void DeleteKeptDownload(const std::string& target) {
    platform::RemoveFile(PartialRecordPath(target));
    platform::RemoveFile(PartialContentPath(target));
}
