// The run's share of writing a downloaded file: it keeps the self-update flag
// and tells the user when a file could not be written whole.
#include <cassert>

#include "platform/module_path.h"
#include "resources/strings.h"
#include "session/incoming_file.h"
#include "session/text_format.h"
#include "session/update_run.h"

bool UpdateRun::InstallIncomingFile(IncomingFile& file) {
    assert(m_ownerThread.CalledOnValidThread());
    const WriteOutcome outcome = file.Install(platform::ApplicationName());
    if (outcome.selfUpdated) m_selfUpdated = true;
    if (outcome.kind == WriteOutcome::Kind::Written) return true;
    if (outcome.kind != WriteOutcome::Kind::WriteFailed) return false;
    // A half-written file must not pass as installed: the run stops here, with the
    // window open, and the file is fetched again by the next run.
    StopRun(StringFormat(kFileWriteFailedFormat, outcome.failedFile.c_str(),
                         outcome.errorText.c_str()));
    return false;
}

bool UpdateRun::WriteDownloadedFile(const uint8_t* body, const std::string& targetPath,
                                    size_t length) {
    IncomingFile file(targetPath);
    file.Append(body, length);
    file.Finish();
    return InstallIncomingFile(file);
}
