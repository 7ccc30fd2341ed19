/*
 * Keeps a folder of payload files named by their SHA-256, so that equal contents are stored once.
 * PlaceByHash skips what is already there, links or copies the rest under a temporary name and
 * renames it into place, then syncs the folders. DeleteUnkeptByHash and ByHashNamesIn walk the
 * same folder and consider only regular files whose name is a hash.
 */
#include "tools/publish/by_hash_payloads.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "release/by_hash.h"
#include "signing/sha256_digest.h"
#include "tools/publish/chunked_reader.h"
#include "tools/publish/folder_sync.h"
#include "tools/publish/staged_file.h"

namespace fs = std::filesystem;

namespace {

// A link made under this name is renamed over its target; one that a killed
// publish left is swept with the other files no manifest lists.
constexpr char kLinkPrefix[] = ".publishing-";

std::runtime_error SystemError(const std::string& what, const fs::path& path) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

std::string Sha256Of(const fs::path& path) {
    Sha256Digest digest;
    ReadInChunks(path, [&](const char* data, size_t length) {
        digest.Add(reinterpret_cast<const uint8_t*>(data), length);
        return true;
    });
    return digest.Hex();
}

// Whether target already holds the payload: the payload's own file under a
// second name, or a file of its hash.
bool AlreadyInPlace(const fs::path& target, const ByHashPayload& payload) {
    std::error_code error;
    if (!fs::is_regular_file(target, error)) return false;
    // Comparing the files' identity first spares hashing a payload that is already linked here. If
    // the comparison fails, the hash decides.
    if (fs::equivalent(target, payload.file, error)) return true;
    return Sha256Of(target) == payload.sha256;
}

void CopyInto(const fs::path& source, const fs::path& target) {
    StagedFile copy(target.parent_path());
    ReadInChunks(source, [&](const char* data, size_t length) {
        copy.Write(data, length);
        return true;
    });
    copy.CommitAs(target);
}

// A hard link costs neither room nor time; a file system without them (FAT, some
// network shares) gets a copy. Either appears under target whole.
void LinkOrCopy(const fs::path& source, const fs::path& target) {
    const fs::path linked = target.parent_path() / (kLinkPrefix + target.filename().string());
    std::error_code error;
    // A link left under this name would make link fail and force a needless copy.
    fs::remove(linked, error);
    // Any failure of link leads to the copy, also when source and target lie on different file
    // systems.
    if (::link(source.c_str(), linked.c_str()) != 0) return CopyInto(source, target);
    if (::rename(linked.c_str(), target.c_str()) != 0) {
        // The message is built before unlink, which could overwrite errno.
        const std::runtime_error failure = SystemError("cannot rename to", target);
        ::unlink(linked.c_str());
        throw failure;
    }
}

bool IsByHashFile(const fs::directory_entry& entry) {
    return entry.is_regular_file() && IsSha256Hex(entry.path().filename().string());
}

}  // namespace

void PlaceByHash(const fs::path& folder, const std::vector<ByHashPayload>& payloads) {
    std::set<std::string> placed;
    std::vector<std::string> names;
    for (const ByHashPayload& payload : payloads) {
        // Of several payloads with one hash, only the first is placed.
        if (!placed.insert(payload.sha256).second) continue;
        const std::string name = ByHashName(payload.sha256);
        // Names already in place are listed too, so their folders are synced as well.
        names.push_back(name);
        const fs::path target = folder / name;
        if (AlreadyInPlace(target, payload)) continue;
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error)
            throw std::runtime_error("cannot create " + target.parent_path().string() + ": " +
                                     error.message());
        LinkOrCopy(payload.file, target);
    }
    SyncFoldersHolding(folder, names);
}

size_t DeleteUnkeptByHash(const fs::path& folder, const std::set<std::string>& kept) {
    const fs::path byHash = folder / kByHashFolder;
    std::error_code error;
    if (!fs::is_directory(byHash, error)) return 0;
    std::vector<fs::path> unkept;
    // Paths are collected first, because deleting entries during the walk leaves it unspecified
    // what the iterator still sees. The kept set holds bare hashes, not the names ByHashName
    // makes.
    for (const fs::directory_entry& entry : fs::directory_iterator(byHash))
        if (IsByHashFile(entry) && !kept.contains(entry.path().filename().string()))
            unkept.push_back(entry.path());
    for (const fs::path& path : unkept) {
        // A file that has vanished meanwhile is no error and still counts in the result.
        fs::remove(path, error);
        if (error)
            throw std::runtime_error("cannot delete " + path.string() + ": " + error.message());
    }
    return unkept.size();
}

// Returns the form that PlaceByHash joins to the folder, and an empty set when there is no such
// folder.
std::set<std::string> ByHashNamesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    if (!fs::is_directory(folder / kByHashFolder, error)) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / kByHashFolder))
        if (IsByHashFile(entry)) names.insert(ByHashName(entry.path().filename().string()));
    return names;
}
