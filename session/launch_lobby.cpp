// The end of a complete run: the manifest becomes the ledger and the lobby starts,
// or the updater's new copy of itself after it replaced its own executable.
#include <cassert>
#include <system_error>

#include "identity/lobby_adapter_text.h"
#include "platform/directory.h"
#include "platform/module_path.h"
#include "platform/process_start.h"
#include "release/item_name.h"
#include "resources/strings.h"
#include "session/file_installation.h"
#include "session/text_format.h"
#include "session/update_run.h"

namespace {

// A refusal for lack of rights, which the player can remedy by granting more.
bool NeedsElevation(std::error_code error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

}  // namespace

bool UpdateRun::LaunchLobby() {
    assert(m_ownerThread.CalledOnValidThread());
    if (m_filesDone != m_pendingFiles.size()) return false;
    // Draws the player back to the window until it comes to the front.
    m_host.RequestAttention();

    m_localDoc.reset();
    m_serverDoc.reset();
    // The manifest names every file: it may become the ledger only once their
    // names are on the disk too.
    if (m_filesMissed || m_touchedFolders.Flush()) {
        // The per-file ledger already names exactly what is in place; the next run
        // fetches the rest.
        platform::RemoveFile(m_serverManifestPath);
    } else if (!MoveFileOver(m_serverManifestPath, m_localManifestPath)) {
        StopRun(StringFormat(kLedgerMoveFailedFormat, m_serverManifestPath.c_str()));
        return false;
    }

    std::string program = m_appFolder;
    std::string address;
    if (m_selfUpdated) {
        program += platform::ApplicationName();
    } else {
        program += ToLocalPath(m_lobbyExeName);
        address = GetLobbyAdapterText();
    }
    const platform::ErrorOr<pid_t> started = platform::StartProgram(program, " zelgame" + address);
    if (started) {
        OnCancel();
        return true;
    }
    if (NeedsElevation(started.error())) {
        StopRun(kLobbyNeedsElevationText);
        return false;
    }
    StopRun(StringFormat(kLobbyStartFailedFormat, started.error().value()));
    return false;
}
