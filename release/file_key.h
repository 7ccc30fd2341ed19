#pragma once
// The file an item name lands on, and the names a file system cannot hold at all.
// One rule for the updater, which installs by it, and for the publisher, which
// refuses any name that would not land where the release meant it to: a
// comparison of raw names lets "./update.serial" or "UPDATE.SERIAL" through to
// a file the run itself depends on.
#include <string>
#include <string_view>

#include "platform/name_system.h"

// The key of the file a usable item name (see IsUsableItemName) is installed at
// on system: segments joined by "/", empty and "." segments dropped, the
// compressed suffix stripped as the installation strips it. On Windows also each
// segment's trailing dots and spaces dropped and its small letters folded to
// capitals: those of ASCII, Latin-1, Latin Extended-A, modern Greek, basic
// Cyrillic and fullwidth Latin, as Unicode pairs them (NTFS's own table folds a
// few more, such as ÿ and other scripts' letters, which stay apart here).
// Two names of one key are one file.
std::string InstalledFileKey(std::string_view name,
                             platform::NameSystem system = platform::HostNameSystem());

// Whether system can keep a file under every segment of name. Windows cannot: a
// segment ending in a dot or a space, which it drops, so that the file lands under
// another name; nor a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with
// or without an extension), which opens the device instead of any file.
bool CanHoldName(std::string_view name, platform::NameSystem system = platform::HostNameSystem());
