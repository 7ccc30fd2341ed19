#pragma once
// The real veltrin-publish run with the tests' shim preloaded (see
// kill_after_rename.cpp), which kills it at a rename or refuses hard links as
// its settings say.
#include <string>
#include <vector>

// settings are "NAME=value" entries for the shim; arguments follow the
// program's name. Returns the wait status.
int RunPreloadedPublish(const std::vector<std::string>& settings,
                        const std::vector<std::string>& arguments);
