// The gate a signed release passes before the manifest step touches anything:
// the signature by the build's key, then a serial that does not go back.
#include <algorithm>
#include <cassert>

#include "release/bookkeeping_files.h"
#include "resources/strings.h"
#include "session/serial_record.h"
#include "session/update_run.h"
#include "signing/minisign_signature.h"

void UpdateRun::ProcessSignedManifest(const std::string& signatureText) {
    assert(m_ownerThread.CalledOnValidThread());
    assert(m_manifestKey);
    const DownloadRecord* manifest = FindRecord(m_manifestUrl);
    if (!manifest) {
        StopRun(kManifestRefusedText);
        return;
    }
    const std::string text(manifest->data.begin(), manifest->data.begin() + manifest->total);
    if (!VerifyMinisignSignature(*m_manifestKey, text, signatureText)) {
        StopRun(kManifestRefusedText);
        return;
    }
    // A signed manifest without a serial cannot show that it is not an old one.
    // The ledger's serial counts too: installations from before the record kept
    // theirs there.
    const std::string recordPath = m_appFolder + std::string(kSerialRecordName);
    const uint64_t recorded = RecordedSerial(recordPath);
    const uint64_t floor = std::max(recorded, InstalledSerial(m_appFolder + LedgerName()));
    const std::optional<uint64_t> serial = ReleaseSerialOf(text);
    if (!serial || *serial < floor) {
        StopRun(kManifestRefusedText);
        return;
    }
    // Recorded before anything is saved, deleted or fetched: from here on this
    // release may change the folder, so no older one may follow it, whether or not
    // this run completes. A record that cannot be kept leaves the folder untouched.
    if (*serial > recorded && RecordSerial(recordPath, *serial)) {
        StopRun(kManifestRefusedText);
        return;
    }
    ProcessManifest(manifest->data.data(), manifest->total);
}
