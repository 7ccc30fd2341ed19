#include "session/file_installation.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "platform/directory.h"
#include "platform/file_replacement.h"
#include "platform/tick_count.h"
#include "session/compressed_payload.h"
#include "session/file_suffixes.h"
#include "session/item_name.h"

namespace {

constexpr unsigned kProgramFileMode = 0755;
constexpr unsigned kDataFileMode = 0644;

constexpr std::string_view kElfMagic = "\177ELF";
constexpr std::string_view kScriptMagic = "#!";

// The lobby and the updater arrive as downloads like any other file; a new file
// that starts like a program must stay runnable.
unsigned NewFileMode(const uint8_t* data, size_t length) {
    std::string_view start(reinterpret_cast<const char*>(data), length);
    bool program = start.starts_with(kElfMagic) || start.starts_with(kScriptMagic);
    return program ? kProgramFileMode : kDataFileMode;
}

// target + the tick count as a signed 32-bit number + ".del"; past 2^31 ms of
// uptime the number carries a minus sign.
std::string SetAsideName(const std::string& target) {
    long tick = static_cast<int32_t>(platform::GetTickCount());
    return target + std::to_string(tick) + std::string(kSetAsideSuffix);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

WriteOutcome Failure(WriteOutcome outcome, WriteOutcome::Kind kind, const std::string& file,
                     std::error_code error) {
    outcome.kind = kind;
    outcome.failedFile = file;
    outcome.errorText = error.message();
    return outcome;
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The new content goes to a temporary file beside the target and takes the
// target's name in one rename once it is on the disk, so the target is always
// its old or its new self. A target in use elsewhere keeps running or being read
// under its set-aside name; the sweep of the next start deletes it.
WriteOutcome WriteContent(const uint8_t* data, size_t length, const std::string& target,
                          bool compressed, const std::string& executableBaseName) {
    WriteOutcome outcome;
    // A file that replaces another keeps its permissions; a new one gets them
    // from what it holds.
    const platform::ErrorOr<unsigned> replacedMode = platform::FilePermissions(target);
    platform::ErrorOr<platform::FileReplacement> replacement = platform::FileReplacement::Create(
        target, replacedMode ? *replacedMode : NewFileMode(data, length));
    if (!replacement)
        return Failure(outcome, WriteOutcome::Kind::CannotOpen, target, replacement.error());

    std::error_code error =
        replacedMode ? replacement->SetPermissions(*replacedMode) : std::error_code();
    if (!error) error = replacement->Write(data, length);
    if (!error) error = replacement->Flush();
    if (error) return Failure(outcome, WriteOutcome::Kind::WriteFailed, target, error);

    std::optional<std::string> setAside;
    if (platform::IsFileInUse(target)) {
        setAside = SetAsideName(target);
        // Only the file's own name tells: a program folder whose path holds the
        // program's name must not make every set-aside a self-update.
        outcome.selfUpdated =
            compressed && FileNameOf(*setAside).find(executableBaseName) != std::string::npos;
    }
    if (const std::error_code commitError = replacement->Commit(setAside))
        return Failure(outcome, WriteOutcome::Kind::CannotOpen, target, commitError);
    return outcome;
}

}  // namespace

bool DirectoryExists(const std::string& path) {
    std::string local = ToLocalPath(path);
    if (local.size() > 1 && local.back() == '/') local.pop_back();
    return platform::IsDirectory(local);
}

bool CreateDirectoryTree(const std::string& folder) {
    if (DirectoryExists(folder)) return true;
    std::string path = ToLocalPath(folder);
    if (!path.empty() && path.back() == '/') path.pop_back();
    size_t separator = path.rfind('/');
    if (separator == std::string::npos) return false;
    // An empty parent is the root, which always exists, as a drive does on Windows.
    std::string parent = path.substr(0, separator);
    if (!parent.empty() && !DirectoryExists(parent) && !CreateDirectoryTree(parent)) return false;
    // Someone else may have made it in the meantime; it exists all the same.
    return !platform::MakeDirectory(path) || platform::IsDirectory(path);
}

bool MoveFileOver(const std::string& source, const std::string& destination) {
    std::string from = ToLocalPath(source);
    std::string to = ToLocalPath(destination);
    if (platform::CanReadAndWrite(from))
        return !platform::CopyFileOver(from, to) && !platform::RemoveFile(from);
    return !platform::MoveWithoutReplacing(from, to);
}

WriteOutcome WriteDownloadedPayload(const uint8_t* data, const std::string& targetPath,
                                    uint32_t length, const std::string& executableBaseName) {
    std::string path = ToLocalPath(targetPath);
    // A folder that cannot be made shows as a target that cannot be opened.
    std::string folder = FolderOf(path);
    if (!folder.empty()) CreateDirectoryTree(folder);

    if (!IsCompressedTarget(path))
        return WriteContent(data, length, path, false, executableBaseName);

    std::optional<InflatedContent> content = InflatePayload(data, length);
    if (!content) return WriteOutcome{WriteOutcome::Kind::Corrupt, false, {}, {}};
    path.resize(path.size() - kCompressedSuffix.size());
    return WriteContent(content->buffer.Data(), content->length, path, true, executableBaseName);
}
