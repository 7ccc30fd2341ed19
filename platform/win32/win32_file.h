#pragma once
// Files opened through CreateFileW, with the sharing rules Windows enforces,
// handed to the rest of this layer as C runtime descriptors, so that headers keep
// one descriptor type on both systems. Any thread; calls block until the file
// system has answered.
#include "platform/win32/windows_api.h"

#include <string>

#include "platform/error_or.h"

namespace platform {

// A descriptor owning a handle that CreateFileW opened on path.
ErrorOr<int> OpenFileDescriptor(const std::string& path, DWORD access, DWORD share,
                                DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// A new file named stem + "." + six random characters + suffix, opened for
// reading and writing by this process alone (others may only read it or delete
// it), with the CreateFileW attributes and flags given; its name comes back in name.
ErrorOr<int> CreateUniqueFile(const std::string& stem, const std::string& suffix, std::string& name,
                              DWORD flags = FILE_ATTRIBUTE_NORMAL);

// The handle behind a descriptor; the descriptor still owns it.
HANDLE HandleOf(int fd);

// Writes all of data, or tells why not.
std::error_code WriteAll(HANDLE file, const void* data, size_t length);

}  // namespace platform
