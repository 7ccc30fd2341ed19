#include "tests/tools/publisher_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher.h"

namespace fs = std::filesystem;

PublisherFixture::PublisherFixture() { fs::create_directories(Release()); }

void PublisherFixture::Put(const std::string& name, const std::string& content) const {
    fs::create_directories(fs::path(ReleaseFile(name)).parent_path());
    WriteFileBytes(ReleaseFile(name), content);
}

PublisherRun PublisherFixture::Publish(const std::vector<std::string>& options) const {
    std::vector<std::string> arguments = options;
    arguments.push_back(Release());
    arguments.push_back(Server());
    std::ostringstream out;
    std::ostringstream err;
    PublisherRun run;
    run.status = RunPublisher(arguments, {out, err, false});
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::map<std::string, std::string> PublisherFixture::ServerFiles() const {
    std::map<std::string, std::string> files;
    if (!fs::exists(Server())) return files;
    for (const auto& entry : fs::recursive_directory_iterator(Server()))
        if (!entry.is_directory())
            files[entry.path().lexically_relative(Server()).generic_string()] =
                ReadFileBytes(entry.path());
    return files;
}

std::string CompressibleText(size_t length) {
    std::string text;
    for (size_t line = 0; text.size() < length; ++line)
        text += "record " + std::to_string(line % 97) + ": Quillo game data\n";
    text.resize(length);
    return text;
}

std::string RandomBytes(size_t length, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

std::map<std::string, ListedItem> ListedItems(const std::string& serverFolder) {
    std::map<std::string, ListedItem> items;
    auto published = ReadPublishedManifest(serverFolder);
    if (!published) return items;
    for (const PublishedItem& item : published->items) items[item.name] = {item.size, item.version};
    return items;
}

std::string WithoutAttribute(std::string manifest, const std::string& name) {
    const std::string opening = " " + name + "=\"";
    for (size_t at = manifest.find(opening); at != std::string::npos;
         at = manifest.find(opening, at)) {
        const size_t closing = manifest.find('"', at + opening.size());
        manifest.erase(at, closing == std::string::npos ? std::string::npos : closing + 1 - at);
    }
    return manifest;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}
