/*
 * Builds pairs of an old and a new release, installs the old one, and checks what an update
 * between them left in the program folder. A ReleaseChange is the common thread: Release turns
 * either side of it into files to publish, and the checks compare the folder against both sides.
 * InstallOldRelease publishes the old release on the way, so the new one has to be published after
 * it. An absent content stands for an absent file throughout, which lets added and withdrawn files
 * go through the same comparisons as changed ones.
 */
#include "tests/e2e/interrupted_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "session/xml_document.h"

namespace {

constexpr std::string_view kCompressedSuffix = ".zlib";

// The served name of a file, as the manifest and the ledger carry it.
std::string ServedName(const std::string& name, const FileInBothReleases& file) {
    return file.compressed ? name + std::string(kCompressedSuffix) : name;
}

// The versions the ledger names, by served name; nothing when it does not parse.
std::optional<std::map<std::string, std::string>> LedgerVersions(const std::string& path) {
    XmlDocument ledger(path);
    if (!ledger.Load()) return std::nullopt;
    std::map<std::string, std::string> versions;
    const TiXmlElement* root = ledger.FirstChildElement();
    for (const TiXmlElement* item = root ? root->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        const char* name = item->Attribute("name");
        const char* version = item->Attribute("version");
        // Items without a name or a version are skipped. A ledger that parses but lists nothing
        // gives an empty map, which is different from one that does not parse.
        if (name && version) versions[name] = version;
    }
    return versions;
}

// A missing file gives nullopt, the same value a release uses for a file it does not have, so the
// result compares directly with before and after.
std::optional<std::string> Content(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return ReadFileBytes(path);
}

}  // namespace

std::string ReleaseBytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    // The same count and seed give the same bytes. The pattern repeats every 251 bytes, and
    // another seed shifts each byte: with 'a' (97) the first is 97 and the second 97 + 7919 % 251
    // = 235. Two contents of equal length but different seeds therefore differ at every position,
    // and a mix of both matches neither.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

ReleaseChange TwentyFiles() {
    ReleaseChange files;
    files["bin/core.dll"] = {ReleaseBytes(300000, 'a'), ReleaseBytes(310000, 'A'), true};
    files["bin/plain.so"] = {ReleaseBytes(200000, 'b'), ReleaseBytes(190000, 'B')};
    // Both versions have the same size, so only the bytes can tell old from new.
    files["data/big/level1.pak"] = {ReleaseBytes(4 << 20, 'c'), ReleaseBytes(4 << 20, 'C')};
    files["data/big/level2.pak"] = {ReleaseBytes(3 << 20, 'd'), ReleaseBytes(3 << 20, 'D'), true};
    files["data/old.dat"] = {ReleaseBytes(5000, 'e'), std::nullopt};
    files["data/new.dat"] = {std::nullopt, ReleaseBytes(6000, 'F'), true};
    files["data/地图/城堡 1.dat"] = {ReleaseBytes(3000, 'g'), ReleaseBytes(3100, 'G')};
    files["readme.txt"] = {"old readme\n", "new readme\n"};
    for (int i = 0; i < 12; ++i) {
        const std::string name =
            "data/sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
        // Files 0, 4 and 8 stay the same, and the odd ones are compressed. File 5, for example, is
        // data/sub2/f5.bin, compressed, going from 25000 bytes seeded 'm' to 26000 seeded 'M'.
        const bool unchanged = i % 4 == 0;
        const std::string before = ReleaseBytes(20000 + 1000 * i, static_cast<char>('h' + i));
        files[name] = {
            before, unchanged ? before : ReleaseBytes(21000 + 1000 * i, static_cast<char>('H' + i)),
            i % 2 == 1};
    }
    return files;
}

ReleaseChange ChangeBetween(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
    ReleaseChange change;
    // Finds or creates the entry by installed name: data/map.dat.zlib becomes data/map.dat with
    // compressed set. A file in both releases gets one entry, and as the new release is entered
    // last, its form decides the flag.
    const auto entry = [&change](const std::string& served) -> FileInBothReleases& {
        const bool compressed = served.ends_with(kCompressedSuffix);
        FileInBothReleases& file =
            change[compressed ? served.substr(0, served.size() - kCompressedSuffix.size())
                              : served];
        file.compressed = compressed;
        return file;
    };
    for (const auto& [served, content] : before) entry(served).before = content;
    for (const auto& [served, content] : after) entry(served).after = content;
    return change;
}

std::string VersionOf(const std::optional<std::string>& content) {
    // std::hash is only sure to repeat its values within one run of a program, so versions must be
    // made and checked by the same test process. Absent content gives an empty version, empty
    // content a real one.
    return content ? std::to_string(std::hash<std::string>{}(*content)) : std::string();
}

std::map<std::string, PublishedFile> Release(const ReleaseChange& files, bool after) {
    std::map<std::string, PublishedFile> release;
    for (const auto& [name, file] : files) {
        const auto& content = after ? file.after : file.before;
        if (content) release[name] = {*content, VersionOf(content), file.compressed};
    }
    // Content and version are the same on both sides, so the old ledger already names the lobby
    // just as the new manifest does.
    release["QuilloGameCenter.exe"] = {"", "lobby"};
    return release;
}

std::string InstallOldRelease(Installation& installation, const ReleaseChange& files) {
    const std::string ledger = installation.Publish(Release(files, false));
    for (const auto& [name, file] : files) {
        if (!file.before) continue;
        std::filesystem::create_directories(
            std::filesystem::path(installation.ProgramFile(name)).parent_path());
        // Writes the content uncompressed, as installed, even for files the server holds
        // compressed. The lobby is not written; a test adds its own with AddLobby.
        WriteFileBytes(installation.ProgramFile(name), *file.before);
    }
    WriteFileBytes(installation.ProgramFile("update.xml"), ledger);
    return ledger;
}

void ExpectOldOrNew(const Installation& installation, const ReleaseChange& files,
                    const std::string& moment) {
    const auto versions = LedgerVersions(installation.ProgramFile("update.xml"));
    ASSERT_TRUE(versions) << moment << ": the ledger does not parse";
    for (const auto& [name, file] : files) {
        const auto content = Content(installation.ProgramFile(name));
        const bool old = content == file.before;
        const bool current = content == file.after;
        EXPECT_TRUE(old || current) << moment << ": " << name << " is torn or lost";
        auto recorded = versions->find(ServedName(name, file));
        // Checked in one direction only: a new file that the ledger still lists with its old
        // version is a legitimate cut, the reverse is not. Unchanged files are left out because
        // their old and new versions are equal, withdrawn ones because they have no new version.
        if (file.after && file.before != file.after && recorded != versions->end() &&
            recorded->second == VersionOf(file.after)) {
            EXPECT_TRUE(current) << moment << ": the ledger names the new " << name
                                 << " while the folder holds the old one";
        }
    }
}

void ExpectRelease(const Installation& installation, const ReleaseChange& files,
                   const std::string& manifest, const std::string& moment) {
    // For a withdrawn file after is absent, so this also demands that the file is gone.
    for (const auto& [name, file] : files)
        EXPECT_EQ(Content(installation.ProgramFile(name)), file.after) << moment << ": " << name;
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest) << moment;
}

std::optional<std::string> FinishedTemporary(const Installation& installation,
                                             const ReleaseChange& files) {
    for (const auto& [name, file] : files) {
        if (!file.after || file.before == file.after) continue;
        const std::filesystem::path target = installation.ProgramFile(name);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
            const std::string entryName = entry.path().filename().string();
            // Matches by name and size, not by content: for data/new.dat it looks for
            // new.dat.*.del holding 6000 bytes. With the error code, a missing folder counts as
            // empty, and a file that vanishes after being listed gets a size that matches nothing,
            // as the updater may be running meanwhile.
            if (entryName.starts_with(target.filename().string() + ".") &&
                entryName.ends_with(".del") && entry.file_size(error) == file.after->size())
                return name;
        }
    }
    return std::nullopt;
}

std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Collects bare names, so that a failed comparison with an empty list shows what was left.
        if (name.ends_with(".del") || name == "updateserver.xml") found.push_back(name);
    }
    return found;
}

int KillPoints(int byDefault) {
    const char* text = std::getenv("VELTRIN_KILL_POINTS");
    const int points = text ? std::atoi(text) : 0;
    // Unset, zero, negative and non-numeric values all fall back to the default.
    return points > 0 ? points : byDefault;
}

KillMoment KillMomentOf(int point, int points, size_t requests) {
    // requests must not be zero. For 21 requests and 6 points the stride is 3, which gives kills
    // after requests 1, 4, 7, 10, 13 and 16. With more points than requests the stride is 1 and
    // the count wraps round, so point 21 is back at request 1.
    const size_t stride = std::max<size_t>(1, requests / static_cast<size_t>(std::max(points, 1)));
    const size_t afterRequests = 1 + (static_cast<size_t>(point) * stride) % requests;
    // Spreads the delays over 0 to 299999 microseconds in a repeatable way: points 0 to 3 wait 0,
    // 104729, 209458 and 14187.
    const auto delay = std::chrono::microseconds((point * 104729) % 300000);
    return {afterRequests, delay,
            "kill point " + std::to_string(point) + " (after request " +
                std::to_string(afterRequests) + " + " + std::to_string(delay.count()) + " us)"};
}
