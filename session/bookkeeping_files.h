#pragma once
// The updater's own files in the program folder, beside the ledger. A release
// cannot install over them: each would stop doing its job.
#include <string_view>

// Held locked for a whole run, so that two updaters never change one folder.
inline constexpr std::string_view kFolderLockName = "update.lock";
// The highest release serial that the updater accepted under its key. Kept apart
// from the ledger, which a missed file, a rewrite or a deletion would take it with.
inline constexpr std::string_view kSerialRecordName = "update.serial";

// Whether an item's local name (separators already "/") is one of these files.
constexpr bool IsBookkeepingName(std::string_view localName) {
    return localName == kFolderLockName || localName == kSerialRecordName;
}
