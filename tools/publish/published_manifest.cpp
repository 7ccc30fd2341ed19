/*
 * Converts between update.xml and PublishedManifest through a TinyXML tree. Reading keeps a
 * missing manifest, which gives an empty one, apart from a broken one, which gives nothing, so a
 * first publish can go ahead while the caller refuses the other. Absent optional attributes become
 * empty or zero values. ManifestText only builds the text; putting it on disk is left to the
 * caller.
 */
#include "tools/publish/published_manifest.h"

#include <tinyxml.h>

#include <cstdlib>

#include "release/by_hash.h"
#include "release/chunk_index.h"
#include "release/release_serial.h"

namespace fs = std::filesystem;

namespace {

// Attribute returns null for a missing attribute, which must not reach a std::string constructor.
std::string AttributeOr(const TiXmlElement& element, const char* name, const char* absent) {
    const char* value = element.Attribute(name);
    return value ? value : absent;
}

}  // namespace

std::optional<PublishedManifest> ReadPublishedManifest(const fs::path& folder) {
    const fs::path path = folder / kManifestFileName;
    std::error_code error;
    if (!fs::exists(path, error)) return PublishedManifest{};
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) return std::nullopt;
    const TiXmlElement* root = document.RootElement();
    if (!root) return std::nullopt;
    PublishedManifest manifest{AttributeOr(*root, "name", ""),
                               AttributeOr(*root, "startexe", ""),
                               ReleaseSerial(root),
                               {},
                               AnnouncesByHash(root)};
    for (const TiXmlElement* item = root->FirstChildElement(); item;
         item = item->NextSiblingElement()) {
        const char* name = item->Attribute("name");
        const char* version = item->Attribute("version");
        // Without a name or version an item cannot be matched to a release file, so it is dropped
        // and the rest are still read.
        if (!name || !version) continue;
        const char* size = item->Attribute("size");
        // A missing size reads as 0, which no non-empty payload on disk matches, so PlanPublish
        // has that file written again.
        manifest.items.push_back({name, size ? std::strtoull(size, nullptr, 10) : 0, version,
                                  AttributeOr(*item, "sha256", ""),
                                  AttributeOr(*item, kChunkIndexAttribute, ""),
                                  AttributeOr(*item, kChunkIndexSha256Attribute, "")});
    }
    return manifest;
}

std::string ManifestText(const PublishedManifest& manifest) {
    TiXmlDocument document;
    // LinkEndChild hands the node itself to its parent, which frees it. That is why nothing is
    // deleted here, and why root can still take items after being linked.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    root->SetAttribute("name", manifest.name);
    root->SetAttribute("filecount", std::to_string(manifest.items.size()));
    root->SetAttribute("startexe", manifest.startExe);
    if (manifest.serial) root->SetAttribute("serial", std::to_string(*manifest.serial));
    if (manifest.byHash) root->SetAttribute(kByHashAttribute, kByHashAlgorithm);
    document.LinkEndChild(root);
    for (const PublishedItem& published : manifest.items) {
        auto* item = new TiXmlElement("item");
        item->SetAttribute("name", published.name);
        item->SetAttribute("size", std::to_string(published.size));
        item->SetAttribute("version", published.version);
        item->SetAttribute("sha256", published.sha256);
        // Both attributes are left out together for an unchunked payload, and read back as empty
        // strings.
        if (!published.chunkIndex.empty()) {
            item->SetAttribute(kChunkIndexAttribute, published.chunkIndex);
            item->SetAttribute(kChunkIndexSha256Attribute, published.chunkIndexSha256);
        }
        root->LinkEndChild(item);
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    // The text belongs to the printer, so it is copied into the result before the printer goes.
    return printer.Str();
}
