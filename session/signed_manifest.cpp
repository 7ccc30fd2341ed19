// The gate a signed release passes before the manifest step touches anything:
// the signature by the build's key, then a serial that does not go back.
#include <cassert>

#include "session/item_name.h"
#include "session/release_serial.h"
#include "session/update_run.h"
#include "signing/minisign_signature.h"

void UpdateRun::ProcessSignedManifest(const std::string& signatureText) {
    assert(m_ownerThread.CalledOnValidThread());
    assert(m_manifestKey);
    const DownloadRecord* manifest = FindRecord(m_manifestUrl);
    if (!manifest) {
        StopRun(kManifestRefused);
        return;
    }
    const std::string text(manifest->data.begin(), manifest->data.begin() + manifest->total);
    if (!VerifyMinisignSignature(*m_manifestKey, text, signatureText)) {
        StopRun(kManifestRefused);
        return;
    }
    // A signed manifest without a serial cannot show that it is not an old one.
    const SegmentName ledgerName = SplitLastSegment(m_manifestUrl);
    const std::optional<uint64_t> serial = ReleaseSerialOf(text);
    if (!serial ||
        *serial < InstalledSerial(m_appFolder + ledgerName.base + ledgerName.extension)) {
        StopRun(kManifestRefused);
        return;
    }
    ProcessManifest(manifest->data.data(), manifest->total);
}
