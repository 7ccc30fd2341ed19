#pragma once
// Putting a file's new content in place in one step, so that the file is always
// either old or new, never torn, whenever the process or the machine stops.
//
// Every call runs on the caller's thread and blocks until the file system has
// answered; Commit blocks until the content is on the disk.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/error_or.h"

namespace platform {

// New content for target, gathered in a temporary file beside it. The temporary
// name is target + "." + six random characters + ".del", so that a run killed
// before the commit leaves a file that the next start's sweep removes. Until
// Commit the target is untouched; a replacement that is dropped uncommitted
// removes its temporary file.
class FileReplacement {
public:
    // The temporary file is created with mode (the umask applies).
    static ErrorOr<FileReplacement> Create(const std::string& target, unsigned mode);
    // New content gathered at a temporary name the caller keeps from one run to
    // the next (ending in ".del", as every temporary name does): the file there
    // is opened, or created with mode when missing, and cut to its first keep
    // bytes, which count as written; EIO when it holds fewer. Unlike one made by
    // Create, it stays when the replacement is dropped uncommitted, closed with
    // what was written, for a later run to go on from.
    static ErrorOr<FileReplacement> Continue(const std::string& target,
                                             const std::string& temporary, uint64_t keep,
                                             unsigned mode);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Appends data. Every few MiB the disk is asked to start writing what came
    // so far, so that a flush finds most of it written while the network was
    // busy. The tail is left for the flush, which writes many small files in
    // fewer and larger requests than one each.
    std::error_code Write(const uint8_t* data, size_t length);
    // Any thread, also while another one writes, as long as none closes,
    // flushes or commits meanwhile: puts every byte written before the call on
    // the disk, with the file's length, and leaves the file open.
    std::error_code FlushWritten() const;
    // The bytes written so far, those Continue kept included.
    uint64_t Written() const { return m_written; }

    // Exactly these permission bits, whatever the umask.
    std::error_code SetPermissions(unsigned mode);
    // These permission bits less the umask's, as a newly created file gets them.
    std::error_code SetPermissionsForNewFile(unsigned mode);

    // Puts the content on the disk and closes the file; nothing can be written
    // afterwards. A full disk or a failing device shows here at the latest.
    std::error_code Flush();

    // Closes the file once a FlushFileSystems of its folder has followed its
    // last write, which put the content on the disk; a failure to write this
    // file's content out shows here, which the flush of the whole file system
    // may not report. Nothing can be written afterwards.
    std::error_code CloseFlushed();

    // Renames the flushed content over the target. With setAside, the old target
    // is first kept under that name (a running program or an open file goes on
    // from it); the target's name never stands empty where the file system allows
    // a second link to it.
    std::error_code Commit(const std::optional<std::string>& setAside = std::nullopt);

    const std::string& TemporaryPath() const { return m_temporary; }

private:
    FileReplacement(int fd, std::string target, std::string temporary);
    void Discard();
    // Asks the disk to start writing what came and was not asked for yet, and
    // returns at once.
    void StartWriteback();

    int m_fd = -1;
    // Bytes written, and how many of them the disk was asked to write back.
    uint64_t m_written = 0;
    uint64_t m_writebackStarted = 0;
    std::string m_target;
    std::string m_temporary;
    // Continue's temporary file outlives a replacement that is not committed.
    bool m_keepTemporary = false;
};

// Whether another process has the file at path open or mapped, or runs it. The
// kernel grants an exclusive write lease only while nobody else has the file
// open, loaded libraries included, and a running program refuses to open for
// writing. Where no lease can be had at all (another user's file, a file system
// without leases) other users cannot be seen, so the file counts as in use. A
// missing file is in nobody's use.
bool IsFileInUse(const std::string& path);

// The permission bits (rwx for owner, group, others) of the file at path,
// following links.
ErrorOr<unsigned> FilePermissions(const std::string& path);

}  // namespace platform
