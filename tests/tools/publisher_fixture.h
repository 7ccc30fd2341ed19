#pragma once
// A release folder and a server folder in a temporary folder, and the publisher
// run on them in this process.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

struct PublisherRun {
    int status = -1;
    std::string out;
    std::string err;
};

class PublisherFixture {
public:
    PublisherFixture();

    std::string Release() const { return m_root / "release"; }
    std::string Server() const { return m_root / "server"; }
    std::string ReleaseFile(const std::string& name) const { return Release() + "/" + name; }
    std::string ServerFile(const std::string& name) const { return Server() + "/" + name; }

    // Writes a release file, creating its folders.
    void Put(const std::string& name, const std::string& content) const;

    // Publishes the release into the server folder with extra options first.
    PublisherRun Publish(const std::vector<std::string>& options = {}) const;

    // Every file under the server folder: relative name to content.
    std::map<std::string, std::string> ServerFiles() const;

private:
    TempFolder m_root;
};

// Text that compresses well, and bytes that do not compress at all.
std::string CompressibleText(size_t length);
std::string RandomBytes(size_t length, unsigned seed = 1);
// The inode of the file at path: the same number means the file was not rewritten.
ino_t InodeOf(const std::string& path);
// The manifest text without any attribute called name, as an older publisher wrote it.
std::string WithoutAttribute(std::string manifest, const std::string& name);

// The items of the manifest in serverFolder: name as served to size and version.
struct ListedItem {
    uint64_t size = 0;
    std::string version;
};
std::map<std::string, ListedItem> ListedItems(const std::string& serverFolder);
