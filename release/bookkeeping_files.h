#pragma once
// The updater's own files in the program folder, beside the ledger. A release
// can neither install over them nor withdraw them: each would stop doing its job.
#include <array>
#include <string>
#include <string_view>

// Held locked for a whole run, so that two updaters never change one folder.
inline constexpr std::string_view kFolderLockName = "update.lock";
// The highest release serial that the updater accepted under its key. Kept apart
// from the ledger, which a missed file, a rewrite or a deletion would take it with.
inline constexpr std::string_view kSerialRecordName = "update.serial";

// The log every run appends to for support, and the older half it turns into.
inline constexpr std::string_view kSupportLogName = "veltrin.log";
inline constexpr std::string_view kOlderSupportLogName = "veltrin.log.1";

// The manifest's working copy, kept beside the ledger while a run lasts:
// "updateserver.xml" beside "update.xml".
std::string WorkingCopyName(const std::string& ledgerName);

// Every file of a run's own, for the ledger named after the manifest's file: the
// ledger, its working copy, the signature's name, the lock, the serial record
// and the two halves of the log.
std::array<std::string, 7> RunOwnFileNames(const std::string& ledgerName);
