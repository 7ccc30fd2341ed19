/*
 * Makes a uniquely named folder under the system's temporary one and deletes its whole tree on
 * destruction. The helpers take UTF-8 paths and turn them into filesystem paths at each call.
 */
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/file_path.h"

TempFolder::TempFolder() {
    // Seeded once per process; each folder made takes the next number from it.
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / ("veltrin-test-" + std::to_string(random()));
        std::error_code error;
        // Gives false without an error when the name already exists, so a folder left by another
        // run is never taken over; the loop tries another number.
        if (std::filesystem::create_directory(folder, error)) {
            // Paths inside the program use '/', on Windows too.
            const std::u8string text = folder.generic_u8string();
            m_path = std::string(text.begin(), text.end()) + "/";
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator enters a folder only when incremented, so permissions added here come in
        // time for its contents to be listed. Links are left out because is_directory and
        // permissions follow them, which would change a target outside this tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes missing parent folders first and replaces any earlier content.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(platform::PathFromUtf8(path).parent_path());
    std::ofstream out(platform::PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Looks at the link itself, so a dangling symbolic link counts as existing.
bool PathExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(
        std::filesystem::symlink_status(platform::PathFromUtf8(path), ignored));
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::PathFromUtf8(folder)))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> LinesOfFile(const std::string& path) {
    std::vector<std::string> lines;
    if (!PathExists(path)) return lines;
    std::istringstream text(ReadFileBytes(path));
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}
