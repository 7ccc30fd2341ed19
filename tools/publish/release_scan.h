#pragma once
// Reading a release folder into the list of files to publish, and every reason
// the release cannot be published as it stands.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ReleaseFile {
    std::string name;              // relative, "/" between folders
    std::filesystem::path source;  // where its content is read from
    uint64_t size = 0;
};

struct Refusal {
    std::string subject;  // the file or folder concerned
    std::string reason;
};

struct ReleaseScan {
    std::vector<ReleaseFile> files;  // sorted by name, byte by byte
    std::vector<Refusal> refusals;
};

// Walks the folder. A link is published as the file it points to when that file
// lies inside the release; anything that is not a plain file or folder, or that
// cannot be read, is refused.
ReleaseScan ScanRelease(const std::filesystem::path& folder);
