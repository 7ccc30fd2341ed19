#pragma once
// Opening a file for writing so that no other process shares it, the way the
// installer needs it: a file that anyone else has open or mapped, or that is a
// running program, "cannot be opened" and is set aside instead of overwritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/error_or.h"

namespace platform {

// A file opened for writing and held without sharing until it is closed. Every
// call runs on the caller's thread; only Open may block, and only for as long as
// the kernel takes to open the file.
//
// Sharing is refused with an exclusive write lease, which the kernel grants only
// while no other process has the file open or mapped, loaded libraries included;
// a running executable already refuses to open for writing. Where the file system
// or the file's owner does not allow a lease (another user's file without
// CAP_LEASE, a file system without lease support, leases switched off), there is
// no way to see other openers: the file is then opened shared, as the best that
// can be done, rather than never written at all.
class ExclusiveFile {
public:
    // Opens path for reading and writing, creating it with newFileMode (the umask
    // applies) when it does not exist, and discards its content once nobody else
    // can have it open. EBUSY when the file is in use elsewhere; the errno value
    // of the failure when it cannot be opened at all.
    static ErrorOr<ExclusiveFile> Open(const std::string& path, unsigned newFileMode);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile();

    // Whether other openers are shut out (false where no lease could be taken).
    bool IsExclusive() const { return m_leased; }

    // EBADF once the file is closed.
    std::error_code WriteAll(const uint8_t* data, size_t length);
    std::error_code SetPermissions(unsigned mode);
    // Gives up the lease and closes; a late write error of the file system shows
    // here. Called by the destructor when not called before, ignoring its result.
    std::error_code Close();

private:
    ExclusiveFile(int fd, bool leased);

    int m_fd = -1;
    bool m_leased = false;
};

// The permission bits (rwx for owner, group, others) of the file at path,
// following links.
ErrorOr<unsigned> FilePermissions(const std::string& path);

}  // namespace platform
