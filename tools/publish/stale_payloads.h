#pragma once
// Clearing a server folder of what its manifest no longer lists: payloads of
// withdrawn files, a file's old form after it changed between compressed and
// not, and the temporary files of an interrupted run.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

// Deletes every file under folder whose relative name is not in listed (the
// publisher's own files always stay), then the folders left empty. Returns
// how many files it deleted. Throws std::runtime_error when one cannot be deleted.
size_t DeleteUnlisted(const std::filesystem::path& folder, const std::set<std::string>& listed);
