/*
 * Walks a release folder and gathers two lists: files to publish, and refusals with their reasons.
 * ScanRelease drives one Walk: Folder passes each entry to Entry, which calls Folder again for a
 * real subfolder, and Result then sorts the files and compares their names. A refusal is recorded
 * rather than thrown, so the walk goes on to the next entry. A file whose name Result refuses
 * stays in the file list as well, so a caller must look at the refusals before using the files.
 */
#include "tools/publish/release_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "tools/publish/name_rule.h"

namespace fs = std::filesystem;

namespace {

// Compares whole path elements, so /a/release is not inside /a/rel. A path counts as inside
// itself.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto [folderEnd, pathAt] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

// Opening the file is the test itself; an empty result means it can be read.
std::string UnreadableReason(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("it cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

fs::path CanonicalOrAsIs(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical;
}

class Walk {
public:
    // Entry compares canonical link targets with the root, so the root must be canonical too, or a
    // release reached through a link would have its own inner links refused.
    explicit Walk(const fs::path& root) : m_root(CanonicalOrAsIs(root)) {}

    void Folder(const fs::path& folder, const std::string& prefix) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) return Refuse(prefix.empty() ? folder.string() : prefix, error.message());
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            Entry(*it, prefix + it->path().filename().string());
        if (error) Refuse(prefix, error.message());
    }

    ReleaseScan Result() && {
        std::sort(m_scan.files.begin(), m_scan.files.end(),
                  [](const ReleaseFile& a, const ReleaseFile& b) { return a.name < b.name; });
        RefuseClashingNames();
        return std::move(m_scan);
    }

private:
    void Entry(const fs::directory_entry& entry, const std::string& name) {
        std::error_code error;
        fs::path content = entry.path();
        // Asked first because is_directory follows links: only real folders are descended into, so
        // a link to a parent folder cannot make the walk loop.
        if (entry.is_symlink(error)) {
            content = fs::canonical(entry.path(), error);
            if (error) return Refuse(name, "it is a link to nothing");
            if (!IsInside(content, m_root)) return Refuse(name, "it links outside the release");
            if (fs::is_directory(content, error))
                return Refuse(name, "it links to a folder, whose files would be published twice");
        } else if (entry.is_directory(error)) {
            return Folder(entry.path(), name + "/");
        }
        if (!fs::is_regular_file(content, error))
            return Refuse(name, "it is not a plain file (a device, pipe or socket)");
        // For a link this judges the link's own name, while the size and readability below are
        // those of its target.
        if (auto why = WhyNameCannotBePublished(name)) return Refuse(name, *why);
        const uint64_t size = fs::file_size(content, error);
        if (error) return Refuse(name, error.message());
        if (auto why = UnreadableReason(content); !why.empty()) return Refuse(name, why);
        m_scan.files.push_back({name, content, size});
    }

    // Names that differ here may be one on a player's system: both would be
    // installed to one file and recorded as current, or a file would stand where
    // another one's folder must.
    void RefuseClashingNames() {
        std::map<std::string, std::string> fileOfKey;
        for (const ReleaseFile& file : m_scan.files) {
            // emplace keeps the first holder of a key, and the files are already sorted, so the
            // name later in byte order is the one refused.
            const auto [first, added] = fileOfKey.emplace(PlayersFileKey(file.name), file.name);
            if (!added) Refuse(file.name, "on Windows it is the same file as " + first->second);
        }
        // For the key a/b/c this looks up a, then a/b; either one found as a file's key refuses
        // the name.
        for (const auto& [key, name] : fileOfKey)
            for (size_t slash = key.find('/'); slash != std::string::npos;
                 slash = key.find('/', slash + 1))
                if (auto file = fileOfKey.find(key.substr(0, slash)); file != fileOfKey.end())
                    Refuse(name, "on Windows its folder is the file " + file->second);
    }

    void Refuse(const std::string& subject, const std::string& reason) {
        m_scan.refusals.push_back({subject, reason});
    }

    fs::path m_root;
    ReleaseScan m_scan;
};

}  // namespace

ReleaseScan ScanRelease(const fs::path& folder) {
    Walk walk(folder);
    walk.Folder(folder, "");
    return std::move(walk).Result();
}
