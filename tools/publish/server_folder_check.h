#pragma once
// Whether a folder may receive a release: the publisher deletes what its new
// manifest does not list, so it must only ever write into a folder of its own.
#include <filesystem>
#include <vector>

#include "tools/publish/release_scan.h"

// The reasons output cannot receive release; none when it can. A folder that
// does not exist yet, an empty one and one that already serves a manifest can.
std::vector<Refusal> CheckServerFolder(const std::filesystem::path& release,
                                       const std::filesystem::path& output);
