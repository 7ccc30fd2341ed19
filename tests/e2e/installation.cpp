/*
 * Sets up a throwaway installation with its update server, runs the real updater in it as a child
 * process, and watches or drives its window through command-line X tools. An Installation owns the
 * folders: Publish rebuilds the server side, and the lobby script leaves a file that the test
 * polls for. UpdaterProcess reads its paths and origins from the Installation once, as it starts,
 * so a test must publish and redirect origins before constructing one. Waiting is done by polling
 * against a steady clock, and running out of time is reported by the return value or a ready flag.
 */
#include "tests/e2e/installation.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "signing/sha256_digest.h"
#include "tests/support/zlib_payload.h"

// Runs the command through the shell and drops its exit status, so a command that fails looks the
// same as one that prints nothing. Callers judge by the output alone.
std::string ReadCommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t count;
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

namespace {

std::string UpdaterFromEnvironment() {
    const char* binary = std::getenv("VELTRIN_BINARY");
    if (!binary) throw std::runtime_error("VELTRIN_BINARY is not set");
    return binary;
}

}  // namespace

Installation::Installation() : Installation(UpdaterFromEnvironment()) {}

Installation::Installation(const std::string& binary, std::string programName,
                           std::string folderName)
    : m_programName(std::move(programName)), m_folderName(std::move(folderName)) {
    std::filesystem::create_directories(ProgramFolder());
    // The folder must exist before the copy, and the mode is then set explicitly so that the copy
    // can be executed whatever the mode of the source.
    std::filesystem::copy_file(binary, ProgramFile(m_programName));
    chmod(ProgramFile(m_programName).c_str(), 0755);
    std::filesystem::create_directories(m_root / "server/");
    server.ServeDirectory("/download/Quilloupdate/", m_root / "server/");
}

// The script writes the argument count, then each argument in brackets, so that spaces and empty
// arguments stay visible: started with "a" and "b c" it leaves 2, [a], [b c] on three lines. It
// writes to a .tmp file and renames it at the end, so whoever sees the .args file sees all of it.
void Installation::AddLobby(const std::string& relative) {
    const std::string path = ProgramFile(relative);
    WriteFileBytes(path,
                   "#!/bin/sh\n"
                   "out=\"$0.args\"\n"
                   "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                   "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
                   "mv \"$out.tmp\" \"$out\"\n");
    chmod(path.c_str(), 0755);
}

std::optional<std::string> Installation::LobbyArguments(const std::string& relative) const {
    const std::string path = ProgramFile(relative) + ".args";
    if (!PathExists(path)) return std::nullopt;
    return ReadFileBytes(path);
}

std::optional<std::string> Installation::WaitForLobbyArguments(std::chrono::milliseconds bound,
                                                               const std::string& relative) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Looks before checking the time, so a lobby that has already run is found at once, even
        // with a bound of zero.
        if (auto arguments = LobbyArguments(relative)) return arguments;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// rootAttributes is pasted straight behind the filecount attribute, so it must begin with a space
// when not empty. Names, versions and attributes go into the XML unescaped.
std::string Installation::Publish(const std::map<std::string, PublishedFile>& files,
                                  const std::string& rootAttributes, ItemHashes hashes) {
    const std::string folder = m_root / "server/";
    // Starts from an empty folder, so that nothing of an earlier release, its by-hash copies
    // included, can still be fetched.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const bool byHash = hashes == ItemHashes::ServedByHash;
    std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\" filecount=\"" +
        std::to_string(files.size()) + "\"" + rootAttributes +
        (byHash ? " byhash=\"sha256\"" : "") + ">\n";
    if (byHash) std::filesystem::create_directories(folder + "by-hash");
    for (const auto& [name, file] : files) {
        const std::string served = file.compressed ? name + ".zlib" : name;
        const std::string payload = file.compressed ? ZlibPayload(file.content) : file.content;
        WriteFileBytes(folder + served, payload);
        // Name, size and hash describe the payload as served, not the installed content: a
        // compressed data/map.dat is listed as data/map.dat.zlib with its compressed size.
        manifest += "    <item name=\"" + served + "\" size=\"" + std::to_string(payload.size()) +
                    "\" version=\"" + file.version + "\"";
        const std::string sha256 =
            Sha256Hex(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        if (hashes != ItemHashes::Omitted) manifest += " sha256=\"" + sha256 + "\"";
        // The payload is served under both its name and its hash; items with equal payloads share
        // one by-hash file.
        if (byHash) WriteFileBytes(folder + "by-hash/" + sha256, payload);
        manifest += " />\n";
    }
    manifest += "</root>\n";
    WriteFileBytes(folder + "update.xml", manifest);
    return manifest;
}

UpdaterProcess::UpdaterProcess(const Installation& installation, std::vector<std::string> wrapper) {
    const std::string program = installation.ProgramFile(installation.ProgramName());
    const std::string folder = installation.ProgramFolder();
    const std::string origin = installation.updateOrigin;
    // Everything the child needs is made before fork: the test process has threads.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        // Drops the test's own values, so that the child sees just the ones added below and no
        // other VELTRIN_ setting leaks into the run.
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("VELTRIN_", 0) == 0) continue;
        // A sanitizer build holds up to 256 MiB of freed memory back from reuse, which
        // a transfer of gigabytes fills: the peaks compared must be the updater's own.
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":quarantine_size_mb=16";
        environment.push_back(entry);
    }
    environment.push_back("VELTRIN_UPDATE_SERVER=" + origin);
    environment.push_back("VELTRIN_STATS_SERVER=" + installation.statsOrigin);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    // These pointers lead into the strings of environment, which must not change or grow from here
    // until exec. The same holds for command and argv below.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> command = std::move(wrapper);
    command.push_back(program);
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // With a wrapper, the pid kept here is that of the wrapper's process. If fork fails it is -1,
    // which Running takes as ended.
    m_pid = fork();
    if (m_pid == 0) {
        // In the child, _exit leaves without running the exit handlers or flushing the buffers
        // inherited from the test. Status 126 means the folder could not be entered, 127 that the
        // program could not be started.
        if (chdir(folder.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

namespace {

// The process's peak resident memory since it last started a program, 0 once it
// has ended. The kernel's count for a child (wait4) would include what the child
// held between fork and exec: a copy of the test's memory.
long ResidentHighWaterKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // Skips the six characters of the label; strtol passes over the blanks and stops at the
        // unit, so "VmHWM:    5120 kB" gives 5120.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

}  // namespace

UpdaterProcess::~UpdaterProcess() {
    if (Running()) Kill();
}

bool UpdaterProcess::Running() {
    if (m_pid <= 0) return false;
    // The program's own count starts afresh at exec, and only grows from there.
    if (const long peak = ResidentHighWaterKiB(m_pid); peak > 0) m_peakMemoryKiB = peak;
    int status = 0;
    // WNOHANG makes this return 0 while the child runs. Once it has ended, this call reaps it and
    // the pid is forgotten, because the system may give the number to another process that Kill
    // must not hit. The memory is sampled first, since /proc no longer has the process after the
    // reaping.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        m_pid = -1;
        return false;
    }
    return true;
}

// Running does the reaping and the memory sampling on each turn. On false the process is left
// running, for the caller to wait again or kill; after Kill this returns true at once.
bool UpdaterProcess::WaitForExit(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void UpdaterProcess::Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    // Blocks until the process is really gone, so that the caller can examine the folder without
    // the updater still writing to it. The status kept then tells of the signal.
    waitpid(m_pid, &m_status, 0);
    m_pid = -1;
}

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

namespace {

std::optional<std::string> WaitForWindowMatching(const std::string& criteria,
                                                 std::chrono::milliseconds bound) {
    // Looks at least once, so that a bound of zero asks whether the window is there.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // --all asks for windows that meet every criterion instead of any one. The ids come one
        // per line and the first is taken; no output, also when the tool itself fails, means no
        // window yet.
        std::string ids = ReadCommandOutput("xdotool search --all " + criteria + " 2>/dev/null");
        if (!ids.empty()) return ids.substr(0, ids.find('\n'));
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

std::optional<std::string> WaitForWindow(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds bound) {
    // The title is used as a regular expression inside single quotes, so it must not contain a
    // quote. The anchors keep "veltrin" from matching a longer title.
    return WaitForWindowMatching("--pid " + std::to_string(pid) + " --name '^" + title + "$'",
                                 bound);
}

std::optional<std::string> WaitForWindowTitled(const std::string& title,
                                               std::chrono::milliseconds bound) {
    return WaitForWindowMatching("--onlyvisible --name '^" + title + "$'", bound);
}

// keys goes to the shell unquoted, so several names parted by spaces are pressed in turn.
void SendKeys(const std::string& windowId, const std::string& keys) {
    // No window manager runs on the test display: give the window the input focus
    // directly, then type as a player would.
    ReadCommandOutput("xdotool windowfocus --sync " + windowId + " >/dev/null 2>&1; xdotool key " +
                      keys + " >/dev/null 2>&1");
}

void ClickAt(const std::string& windowId, int x, int y) {
    // --window makes x and y count from the window's corner, and --sync holds the click back until
    // the pointer has arrived.
    ReadCommandOutput("xdotool mousemove --sync --window " + windowId + " " + std::to_string(x) +
                      " " + std::to_string(y) + " click 1 >/dev/null 2>&1");
}

bool IsViewable(const std::string& windowId) {
    // For a window that no longer exists the tool prints no map state, which gives false.
    return ReadCommandOutput("xwininfo -id " + windowId + " 2>/dev/null")
               .find("Map State: IsViewable") != std::string::npos;
}

TrayHost::TrayHost() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_ready && std::chrono::steady_clock::now() < deadline) {
        // A trayer that gave up (the display busy as it started) is started again.
        if (m_pid <= 0 || waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = fork();
            if (m_pid == 0) {
                execlp("trayer", "trayer", static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        // The tray counts as up once its window can be found, not when the process starts. If that
        // does not happen within 30 seconds, m_ready stays false and the test has to ask Ready.
        m_ready = !ReadCommandOutput("xdotool search --classname trayer 2>/dev/null").empty();
        if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TrayHost::~TrayHost() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // Waits for the end, so that the tray is gone from the display before a later TrayHost tries
    // to take its place.
    waitpid(m_pid, nullptr, 0);
}
