#pragma once
// Putting downloaded files on disk, and the folder and move operations around it.
// All of it runs on the window's thread and blocks until the file system answers.
//
// Paths may use "\" or "/" as separators; both become "/" before use. Names and
// paths are limited by the kernel alone (a component of at most NAME_MAX bytes, a
// path of at most PATH_MAX bytes), not by the drive, folder and extension sizes
// of the Windows path buffers: a path beyond those limits simply fails to open,
// and nothing is written.
#include <cstdint>
#include <string>

// True when folder exists afterwards, made by this call (with any missing parent
// folders) or already there. A trailing separator is allowed. The root always
// exists; a relative name whose first component is missing cannot be made.
bool CreateDirectoryTree(const std::string& folder);

// True when path names an existing folder; a trailing separator is allowed.
bool DirectoryExists(const std::string& path);

// Makes source the file at destination. When the process may read and write the
// source it is copied over the destination and then deleted; otherwise it is
// renamed, which fails when the destination exists. True on success.
bool MoveFileOver(const std::string& source, const std::string& destination);

struct WriteOutcome {
    enum class Kind {
        Written,      // the content is on disk under the target's name
        Corrupt,      // a compressed payload that does not inflate: nothing written
        CannotOpen,   // the target cannot be replaced (no temporary file beside it,
                      // or the rename refused): nothing written
        WriteFailed,  // the content could not be written whole (a full disk, a
                      // failing device): nothing written
    };
    Kind kind = Kind::Written;
    // A compressed payload had to set its target aside, and the set-aside file's
    // own name holds the running program's base name: the updater replaced itself.
    bool selfUpdated = false;
    // For CannotOpen and WriteFailed: the file concerned and the system's text.
    std::string failedFile;
    std::string errorText;
};
