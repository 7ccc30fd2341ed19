#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstring>

#include "platform/volume_serial.h"

namespace platform {

namespace {

// The serial is the file system id that statfs reports, folded to 32 bits. ext4,
// xfs and btrfs derive that id from the file system's UUID, which is written when
// the file system is made, so it is the same in every run and after every reboot,
// like a Windows volume serial (and it needs neither blkid nor /dev/disk). A file
// system that reports a zero id has no identity of its own; it counts as
// unreadable rather than giving every such machine the same serial.
ErrorOr<uint32_t> SerialOf(const char* path) {
    struct statfs info;
    if (statfs(path, &info) != 0) return LastErrnoError();
    int halves[2];
    static_assert(sizeof halves == sizeof info.f_fsid);
    std::memcpy(halves, &info.f_fsid, sizeof halves);
    const uint32_t serial = static_cast<uint32_t>(halves[0]) ^ static_cast<uint32_t>(halves[1]);
    if (serial == 0) return std::errc::not_supported;
    return serial;
}

ErrorOr<bool> IsOwnFileSystem(const char* path, const char* parent) {
    struct stat pathInfo, parentInfo;
    if (stat(path, &pathInfo) != 0 || stat(parent, &parentInfo) != 0) return LastErrnoError();
    return pathInfo.st_dev != parentInfo.st_dev;
}

}  // namespace

ErrorOr<uint32_t> GetVolumeSerialNumber(Drive drive) {
    if (drive == Drive::C) return SerialOf("/");
    const ErrorOr<bool> ownFileSystem = IsOwnFileSystem("/home", "/");
    if (!ownFileSystem) return ownFileSystem.error();
    if (!*ownFileSystem) return std::errc::no_such_device;
    return SerialOf("/home");
}

}  // namespace platform
