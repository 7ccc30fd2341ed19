// veltrin-publish: turns a folder holding an installation into the folder an update
// server serves: the manifest "update.xml" plus one payload per file. Large files
// are stored compressed under their name + ".zlib" (a 4-byte little-endian length
// followed by one zlib stream); the rest as they are. Each file's version is the
// MD5 digest of its content, so a client fetches exactly the files that changed.
//
//   veltrin-publish SOURCE OUTPUT [--compress-above BYTES] [--startexe NAME] [--name TEXT]
#include <tinyxml.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "identity/md5.h"
#include "session/compressed_payload.h"
#include "session/file_suffixes.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path source;
    fs::path output;
    uintmax_t compressAbove = 4096;
    std::string startExe;
    std::string name = "Quillo";
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string HexOf(const CMd5::Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--compress-above")
            options.compressAbove = std::stoull(value());
        else if (argument == "--startexe")
            options.startExe = value();
        else if (argument == "--name")
            options.name = value();
        else
            positional.push_back(argument);
    }
    if (positional.size() != 2)
        throw std::runtime_error(
            "usage: veltrin-publish SOURCE OUTPUT [--compress-above BYTES] [--startexe NAME] "
            "[--name TEXT]");
    options.source = positional[0];
    options.output = positional[1];
    return options;
}

}  // namespace

int main(int argc, char** argv) try {
    const Options options = ParseOptions(argc, argv);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(options.source))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), options.source));
    std::sort(files.begin(), files.end());

    TiXmlDocument manifest;
    manifest.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    root->SetAttribute("name", options.name);
    root->SetAttribute("filecount", std::to_string(files.size()));
    if (!options.startExe.empty()) root->SetAttribute("startexe", options.startExe);
    manifest.LinkEndChild(root);

    for (const fs::path& relative : files) {
        const std::string content = ReadAll(options.source / relative);
        std::string name = relative.generic_string();
        std::string payload = content;
        if (content.size() > options.compressAbove) {
            name += kCompressedSuffix;
            payload = EncodePayload(content, Z_BEST_COMPRESSION);
        }
        WriteAll(options.output / name, payload);
        auto* item = new TiXmlElement("item");
        item->SetAttribute("name", name);
        item->SetAttribute("size", std::to_string(payload.size()));
        item->SetAttribute("version", HexOf(CMd5::Of(content)));
        root->LinkEndChild(item);
    }
    fs::create_directories(options.output);
    const std::string manifestPath = (options.output / "update.xml").string();
    if (!manifest.SaveFile(manifestPath)) throw std::runtime_error("cannot write " + manifestPath);
    std::cout << "published " << files.size() << " files to " << options.output.string() << "\n";
    return 0;
} catch (const std::exception& error) {
    std::cerr << "veltrin-publish: " << error.what() << "\n";
    return 1;
}
