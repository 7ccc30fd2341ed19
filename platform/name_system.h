#pragma once
// How the file system under the program folder resolves a file's name. What each
// kind means for a name is decided in one place (release/file_key.h); only which
// kind is in force belongs to the system.
namespace platform {

enum class NameSystem {
    Posix,    // a name is its bytes: any other byte is another file
    Windows,  // case-blind, trailing dots and spaces dropped, device names reserved
};

// The kind of the system this program runs on.
NameSystem HostNameSystem();

}  // namespace platform
