#pragma once
// The real updater started as a player starts it: from its program folder, on the
// X display, against an update server.
#include <chrono>
#include <optional>
#include <set>
#include <string>

constexpr char kServedPath[] = "/download/Quilloupdate/";
constexpr char kLobby[] = "QuilloGameCenter.exe";
// The lobby stand-in writes how it was started beside itself.
constexpr char kLobbyRecord[] = "QuilloGameCenter.exe.args";
// What the updater keeps in its folder besides the installation.
inline const std::set<std::string> kUpdaterOwnFiles = {
    "veltrin",     "update.xml",    "updateserver.xml", "update.lock",
    "veltrin.log", "update.serial", kLobbyRecord};

// Copies the updater (VELTRIN_BINARY, or binary) into folder, which must exist.
void InstallUpdater(const std::string& folder);
void InstallUpdater(const std::string& folder, const std::string& binary);

// Runs the updater in folder until it exits, at most bound; returns its wait
// status, or nothing when it had to be killed.
std::optional<int> RunUpdater(const std::string& folder, const std::string& origin,
                              std::chrono::milliseconds bound);

// Whether an X display is there to show the window on.
bool HaveDisplay();
