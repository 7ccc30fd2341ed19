#pragma once
// The real updater started as a player starts it: from its program folder, on the
// X display, against an update server.
#include <chrono>
#include <optional>
#include <string>

// Copies the updater (VELTRIN_BINARY, or binary) into folder, which must exist.
void InstallUpdater(const std::string& folder);
void InstallUpdater(const std::string& folder, const std::string& binary);

// Runs the updater in folder until it exits, at most bound; returns its wait
// status, or nothing when it had to be killed.
std::optional<int> RunUpdater(const std::string& folder, const std::string& origin,
                              std::chrono::milliseconds bound);

// Whether an X display is there to show the window on.
bool HaveDisplay();
