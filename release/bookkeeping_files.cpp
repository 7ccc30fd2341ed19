/*
 * Derives the names of a run's own files from the ledger's name.
 */
#include "release/bookkeeping_files.h"

#include "release/item_name.h"

std::string WorkingCopyName(const std::string& ledgerName) {
    const SegmentName name = SplitLastSegment(ledgerName);
    // The extension brings its own dot: "update" + "server" + ".xml".
    return name.base + "server" + name.extension;
}

std::array<std::string, 7> RunOwnFileNames(const std::string& ledgerName) {
    // Three names follow the ledger's; the other four are fixed.
    return {ledgerName,
            WorkingCopyName(ledgerName),
            ledgerName + ".minisig",
            std::string(kFolderLockName),
            std::string(kSerialRecordName),
            std::string(kSupportLogName),
            std::string(kOlderSupportLogName)};
}
