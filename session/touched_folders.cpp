#include "session/touched_folders.h"

#include <utility>

#include "platform/directory.h"

TouchedFolders::TouchedFolders(std::string root) : m_root(std::move(root)) {}

void TouchedFolders::FileRenamed(const std::string& path) {
    if (!path.starts_with(m_root)) return;
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash + 1 >= m_root.size();
         slash = slash == 0 ? std::string::npos : path.rfind('/', slash - 1)) {
        // Once a folder is in, so are those above it.
        if (!m_folders.insert(path.substr(0, slash + 1)).second) break;
    }
}

std::error_code TouchedFolders::Flush() {
    if (m_folders.empty()) return {};
    if (!platform::FlushFileSystems(m_folders)) {
        m_folders.clear();
        return {};
    }
    // Folder by folder, so that only those that fail stay touched.
    std::error_code failure;
    for (auto folder = m_folders.begin(); folder != m_folders.end();) {
        if (const std::error_code error = platform::FlushFolder(*folder)) {
            failure = error;
            ++folder;
        } else {
            folder = m_folders.erase(folder);
        }
    }
    return failure;
}
