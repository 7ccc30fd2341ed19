#include "tools/publish/published_manifest.h"

#include <tinyxml.h>

#include <cstdlib>

#include "tools/publish/staged_file.h"

namespace fs = std::filesystem;

std::optional<std::vector<PublishedItem>> ReadPublishedItems(const fs::path& folder) {
    const fs::path path = folder / kManifestFileName;
    std::error_code error;
    if (!fs::exists(path, error)) return std::vector<PublishedItem>{};
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) return std::nullopt;
    const TiXmlElement* root = document.RootElement();
    if (!root) return std::nullopt;
    std::vector<PublishedItem> items;
    for (const TiXmlElement* item = root->FirstChildElement(); item;
         item = item->NextSiblingElement()) {
        const char* name = item->Attribute("name");
        const char* version = item->Attribute("version");
        if (!name || !version) continue;
        const char* size = item->Attribute("size");
        items.push_back({name, size ? std::strtoull(size, nullptr, 10) : 0, version});
    }
    return items;
}

std::string ManifestText(const PublishedManifest& manifest) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    root->SetAttribute("name", manifest.name);
    root->SetAttribute("filecount", std::to_string(manifest.items.size()));
    root->SetAttribute("startexe", manifest.startExe);
    document.LinkEndChild(root);
    for (const PublishedItem& published : manifest.items) {
        auto* item = new TiXmlElement("item");
        item->SetAttribute("name", published.name);
        item->SetAttribute("size", std::to_string(published.size));
        item->SetAttribute("version", published.version);
        root->LinkEndChild(item);
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

void ReplaceManifest(const fs::path& folder, const PublishedManifest& manifest) {
    const std::string text = ManifestText(manifest);
    StagedFile staged(folder);
    staged.Write(text.data(), text.size());
    staged.CommitAs(folder / kManifestFileName);
    SyncFolder(folder);
}
