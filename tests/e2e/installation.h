#pragma once
// A player's installation in a temporary folder: a copy of the real updater, a
// lobby stand-in that records how it was started, and the update server's folder
// served over HTTP on 127.0.0.1.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"

struct PublishedFile {
    std::string content;
    std::string version;
    bool compressed = false;
};

// Whether items name the SHA-256 of their payload, as a signed release must, and
// whether the payloads are served by it too (by-hash/<sha256>), as the
// publisher serves them.
enum class ItemHashes { Omitted, Listed, ServedByHash };

class Installation {
public:
    // With the updater VELTRIN_BINARY names, or the one at binary, installed in the
    // program folder, named folderName, as programName.
    Installation();
    explicit Installation(const std::string& binary, std::string programName = "veltrin",
                          std::string folderName = "program");

    const std::string& ProgramName() const { return m_programName; }

    std::string ProgramFolder() const { return m_root / (m_folderName + "/"); }
    std::string ProgramFile(const std::string& relative) const {
        return ProgramFolder() + relative;
    }

    // A lobby stand-in at relative: a script that writes its arguments beside itself.
    void AddLobby(const std::string& relative = "QuilloGameCenter.exe");
    // The lobby's arguments, one per line, once it has run.
    std::optional<std::string> LobbyArguments(
        const std::string& relative = "QuilloGameCenter.exe") const;
    // The same, waiting up to bound for the lobby, which may outlive the updater.
    std::optional<std::string> WaitForLobbyArguments(
        std::chrono::milliseconds bound,
        const std::string& relative = "QuilloGameCenter.exe") const;

    // Publishes the files (name as in the manifest, without ".zlib") with the
    // root's attributes; returns the manifest text as served.
    std::string Publish(const std::map<std::string, PublishedFile>& files,
                        const std::string& rootAttributes = "",
                        ItemHashes hashes = ItemHashes::Omitted);
    // A file of the server's folder, as served under the update path.
    std::string ServerFile(const std::string& relative) const {
        return m_root / ("server/" + relative);
    }

    testsupport::FaultServer server;
    // Where the updater looks for updates: the server above unless a test serves
    // the same folder otherwise.
    std::string updateOrigin = server.Origin();
    // Where the install report goes; the update server unless a test moves it.
    std::string statsOrigin = server.Origin();

private:
    TempFolder m_root;
    std::string m_programName;
    std::string m_folderName;
};

// The updater running as a player starts it: in its folder, on the X display.
class UpdaterProcess {
public:
    // wrapper, when given, is a program and its arguments that the updater runs
    // under (a tracer): the updater's path is its last argument.
    explicit UpdaterProcess(const Installation& installation,
                            std::vector<std::string> wrapper = {});
    ~UpdaterProcess();
    UpdaterProcess(const UpdaterProcess&) = delete;
    UpdaterProcess& operator=(const UpdaterProcess&) = delete;

    // True once the process has ended within bound; its wait status is kept.
    bool WaitForExit(std::chrono::milliseconds bound);
    int ExitStatus() const { return m_status; }
    // The most memory the process had resident running the updater, as last seen
    // while waiting for it (a wait checks every 20 ms).
    long PeakMemoryKiB() const { return m_peakMemoryKiB; }
    bool Running();
    void Kill();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_status = -1;
    long m_peakMemoryKiB = 0;
};

// What the shell command writes to its standard output.
std::string ReadCommandOutput(const std::string& command);

// Whether an X display is there to show the window on.
bool HaveDisplay();

// Waits until a window of the process whose whole title is title exists; returns
// its id.
std::optional<std::string> WaitForWindow(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds bound);

// The same for a window of any process: for programs under wine, whose windows
// name wine's process rather than the one the test started.
std::optional<std::string> WaitForWindowTitled(const std::string& title,
                                               std::chrono::milliseconds bound);

// Types keys (xdotool names, e.g. "Return") into the window.
void SendKeys(const std::string& windowId, const std::string& keys);

// Clicks the left button at a point of the window's client area.
void ClickAt(const std::string& windowId, int x, int y);

// Whether the window is mapped and shown on the display.
bool IsViewable(const std::string& windowId);

// A notification area on the display (trayer) while the object lives.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Whether the tray came up on the display.
    bool Ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};
