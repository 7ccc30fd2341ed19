#include "tests/windows/windows_program.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace {

// What the recording lobby writes: the one parameter it was started with, the
// design's " zelgame" and the adapter address as 12 hex digits (or none).
bool IsLobbyParameter(const std::string& recorded) {
    const std::string prefix = " zelgame";
    if (recorded.rfind(prefix, 0) != 0) return false;
    const std::string address = recorded.substr(prefix.size());
    return address.empty() || (address.size() == 12 &&
                               address.find_first_not_of("0123456789ABCDEF") == std::string::npos);
}

struct ProcessEntry {
    pid_t parent = 0;
    std::string name;
};

// Every process's parent and name, from /proc/PID/stat ("PID (NAME) STATE PPID ...").
std::map<pid_t, ProcessEntry> Processes() {
    std::map<pid_t, ProcessEntry> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        ProcessEntry process;
        process.name = line.substr(open + 1, close - open - 1);
        process.parent = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
        processes[static_cast<pid_t>(std::atoi(pid.c_str()))] = process;
    }
    return processes;
}

}  // namespace

std::string RecordingLobby() {
    return ReadFileBytes(WindowsBuild() + "/tests/session/recording_lobby.exe");
}

std::string FileHolderProgram() {
    return WindowsBuild() + "/tests/platform/file_holder_helper.exe";
}

// Without a window manager a box under wine takes keys only once it has been
// given the focus, and a click only once it has settled where it is drawn (a box
// shown while wine's server is busy with the previous run's windows missed five
// clicks in a row): Enter first, then a click on the button, which sits centred,
// 20 pixels above the box's bottom edge, measured anew at each try.
bool ClickMessageBoxButton(const std::string& box) {
    const auto gone = [&] { return !IsViewable(box); };
    for (int attempt = 0; attempt < 5; ++attempt) {
        SendKeys(box, "Return");
        if (WaitUntil(gone, 1s)) return true;
        const std::string geometry = ReadCommandOutput("xdotool getwindowgeometry " + box);
        const size_t at = geometry.find("Geometry: ");
        int width = 0;
        int height = 0;
        if (at == std::string::npos ||
            std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
            return gone();
        ClickAt(box, width / 2, height - 20);
        if (WaitUntil(gone, 2s)) return true;
    }
    return false;
}

void KillWindowsProgram(pid_t wrapper, const std::string& programName) {
    const std::map<pid_t, ProcessEntry> processes = Processes();
    std::set<pid_t> family = {wrapper};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, process] : processes)
            if (family.contains(process.parent) && family.insert(pid).second) grew = true;
    }
    for (const pid_t pid : family)
        if (processes.contains(pid) && processes.at(pid).name == programName) kill(pid, SIGKILL);
}

void WindowsProgram::SetUp() {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    WriteFileBytes(installation.ProgramFile(kLobby), RecordingLobby());
}

void WindowsProgram::TearDown() { std::system("pkill -KILL -x veltrin.exe"); }

std::optional<std::string> WindowsProgram::LobbyParameter() const {
    const std::string path = installation.ProgramFile("lobby-arguments");
    if (!PathExists(path)) return std::nullopt;
    return ReadFileBytes(path);
}

void WindowsProgram::RunToEnd() {
    std::filesystem::remove(installation.ProgramFile("lobby-arguments"));
    UpdaterProcess updater(installation, UnderWine());
    EXPECT_TRUE(updater.WaitForExit(kWineRunBound)) << "the updater did not end by itself";
}

bool WindowsProgram::RunToLobby() {
    RunToEnd();
    const bool started = WaitUntil([&] { return LobbyParameter().has_value(); }, kWineRunBound);
    if (started) {
        EXPECT_TRUE(IsLobbyParameter(*LobbyParameter())) << *LobbyParameter();
    }
    return started;
}

WineRunEnding WindowsProgram::RunClickingMessages() {
    std::filesystem::remove(installation.ProgramFile("lobby-arguments"));
    WineRunEnding ending;
    UpdaterProcess updater(installation, UnderWine());
    ending.ended = WaitUntil(
        [&] {
            if (const auto box = WaitForWindowTitled("veltrin", 0ms)) {
                ending.reported = true;
                ClickMessageBoxButton(*box);
            }
            return !updater.Running();
        },
        kWineRunBound);
    return ending;
}

void WindowsProgram::ExpectInstalled(const std::map<std::string, PublishedFile>& files) {
    for (const auto& [name, file] : files) {
        std::string local = name;
        std::replace(local.begin(), local.end(), '\\', '/');
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile(local)), file.content) << name;
    }
}
