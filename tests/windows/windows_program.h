#pragma once
// A player's installation of the Windows program, veltrin.exe, run under wine on
// the X display against the tests' update server on 127.0.0.1, and what a test
// does to it from the Linux side: runs to the end, message boxes clicked away,
// kills.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/installation.h"
#include "tests/windows/wine_program.h"

using namespace std::chrono_literals;

// Wine starts a program in a second or two, more on a loaded machine.
inline constexpr auto kWineRunBound = 90s;
inline const std::string kLobby = "QuilloGameCenter.exe";
// A player's program folder (or user name) may hold Chinese characters, which
// the system's code page for narrow paths cannot carry: every file the program
// opens must still be found.
inline const std::string kProgramFolderName = "趣洛 游戏平台";

// The Windows build's lobby stand-in, which writes the parameter it was started
// with into "lobby-arguments" beside itself.
std::string RecordingLobby();
// The Windows build's file holder (see WineFileHolder).
std::string FileHolderProgram();

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound) {
    for (const auto until = std::chrono::steady_clock::now() + bound;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
        if (condition()) return true;
    return condition();
}

// Clicks at a point of the window until the condition holds: under wine a
// click can come before the window takes input, and is then lost.
template <class Condition>
bool ClickUntil(const std::string& window, int x, int y, Condition condition) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClickAt(window, x, y);
        if (WaitUntil(condition, 3s)) return true;
    }
    return false;
}

// Clicks the one button of the message box until the box goes.
bool ClickMessageBoxButton(const std::string& box);

// Ends the Windows program programName that the wrapper process (wine's, or a
// script around it) started, at once, as a power cut or the task manager would:
// ending the wrapper would leave the program running.
void KillWindowsProgram(pid_t wrapper, const std::string& programName);

// How a run under wine ended.
struct WineRunEnding {
    bool ended = false;     // within the bound
    bool reported = false;  // a message box told the player something
};

class WindowsProgram : public testing::Test {
protected:
    explicit WindowsProgram(const std::string& binary = WindowsBuild() + "/veltrin.exe")
        : installation(binary, "veltrin.exe", kProgramFolderName) {}

    void SetUp() override;
    // Ending the wrapper that started a program under wine leaves the program: a
    // test that failed halfway must not leave its window to the next one.
    void TearDown() override;

    std::optional<std::string> LobbyParameter() const;

    void RunToEnd();
    // Runs the updater to its end; true when it started the lobby.
    bool RunToLobby();
    // Runs the updater to its end, clicking away every message box it shows.
    WineRunEnding RunClickingMessages();

    void ExpectInstalled(const std::map<std::string, PublishedFile>& files);

    Installation installation;
};
