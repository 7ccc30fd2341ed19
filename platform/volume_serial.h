#pragma once
// Volume serial numbers for the two drives the machine identifier reads.
//
// Linux has no drive letters. "C:" is the file system holding "/", where the
// system lives, as Windows lives on C:. "D:" is the file system holding "/home"
// when that is a file system of its own, the usual second volume of a Linux
// machine; when /home lies on the root file system the machine has no "D:".
// Neither depends on where the program is installed, so moving the program does
// not change the machine's identifier.
#include <cstdint>

#include "platform/error_or.h"

namespace platform {

enum class Drive { C, D };

// Any thread, non-blocking. The drive's 32-bit serial; ENODEV when the drive does
// not exist, ENOTSUP when its file system offers no identity, else the errno value
// of looking it up.
ErrorOr<uint32_t> GetVolumeSerialNumber(Drive drive);

}  // namespace platform
