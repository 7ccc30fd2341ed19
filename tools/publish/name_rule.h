#pragma once
// Which file names a release may carry: the updater's own rule for item names,
// and what else a name must avoid to reach a player's folder as it left ours.
#include <optional>
#include <string>

// Why a release file's name (relative, "/" between folders) cannot be published,
// or nothing when it can.
std::optional<std::string> WhyNameCannotBePublished(const std::string& name);

// The key of the file a release name becomes in a player's folder (see
// InstalledFileKey): two names of one key are one file there.
std::string PlayersFileKey(const std::string& name);
