// The manifest step: keep a copy of the downloaded manifest, compare it with the
// ledger, delete what the server withdrew and queue what is outdated or missing.
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <set>

#include "platform/directory.h"
#include "release/bookkeeping_files.h"
#include "release/by_hash.h"
#include "release/chunk_index.h"
#include "release/file_key.h"
#include "release/item_name.h"
#include "resources/strings.h"
#include "session/update_run.h"
#include "signing/sha256_digest.h"

namespace {

// An attribute of an item, or nothing when absent. Names that are not usable
// relative paths, or that this system cannot keep a file under, count as absent.
const char* ItemName(const TiXmlElement& item) {
    const char* name = item.Attribute("name");
    return name && IsUsableItemName(name) && CanHoldName(name) ? name : nullptr;
}

// The size as "%lu" reads it (leading blanks, an optional '+', the digits up to the
// first other character), but 64 bits wide on every system. A negative size, or
// one beyond the largest body there can be (2^63 - 1), is no size: 0.
uint64_t ParseSize(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (*text == '-') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long size = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE || size > uint64_t{std::numeric_limits<int64_t>::max()})
        return 0;
    return size;
}

// A fresh ledger: the declaration and a root carrying the manifest root's
// identifying attributes.
void StartNewLedger(XmlDocument& ledger, const TiXmlElement* manifestRoot) {
    ledger.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    for (const char* attribute : {"name", "filecount", "startexe"}) {
        const char* value = manifestRoot ? manifestRoot->Attribute(attribute) : nullptr;
        if (value) root->SetAttribute(attribute, value);
    }
    ledger.LinkEndChild(root);
}

}  // namespace

std::string UpdateRun::LedgerName() const {
    const SegmentName name = SplitLastSegment(m_manifestUrl);
    return name.base + name.extension;
}

bool UpdateRun::IsRunOwnFile(const std::string& name) const {
    // Compared as the file system resolves them: "./update.serial" or
    // "update.serial.zlib" is the serial record as much as "update.serial" is. At
    // the manifest's own address, or its signature's, an item would also ask for
    // what the run fetches itself.
    return m_ownFileKeys.contains(InstalledFileKey(name));
}

const char* UpdateRun::ListedName(const TiXmlElement& item) const {
    const char* name = ItemName(item);
    if (!name || !item.Attribute("version") || IsRunOwnFile(name)) return nullptr;
    // A signed manifest vouches for a file only through its hash.
    if (m_manifestKey) {
        const char* sha256 = item.Attribute("sha256");
        if (!sha256 || !IsSha256Hex(sha256)) return nullptr;
    }
    return name;
}

UpdateRun::ChunkIndexItem UpdateRun::ChunkIndexOf(const TiXmlElement& item) const {
    const char* name = item.Attribute(kChunkIndexAttribute);
    if (!name || !IsUsableItemName(name) || IsRunOwnFile(name)) return {};
    const char* sha256 = item.Attribute(kChunkIndexSha256Attribute);
    const bool hashed = sha256 && IsSha256Hex(sha256);
    // A signed manifest vouches for an index only through its hash.
    if (m_manifestKey && !hashed) return {};
    return {ManifestFileBase() + name, hashed ? sha256 : ""};
}

void UpdateRun::ProcessManifest(const uint8_t* body, size_t length) {
    assert(m_ownerThread.CalledOnValidThread());
    if (length == 0) {
        StopRun(kManifestEmptyText);
        return;
    }
    m_serverManifestPath = m_appFolder + WorkingCopyName(LedgerName());
    m_localManifestPath = m_appFolder + LedgerName();

    if (!WriteDownloadedFile(body, m_serverManifestPath, length)) {
        if (m_state != RunState::Stopped) StopRun(kManifestRefusedText);
        return;
    }

    m_serverDoc.reset(new (std::nothrow) XmlDocument(m_serverManifestPath));
    m_localDoc.reset(new (std::nothrow) XmlDocument(m_localManifestPath));
    if (!m_serverDoc || !m_localDoc) {
        StopRun(kManifestMemoryText);
        return;
    }
    if (!m_serverDoc->Load()) {
        StopRun(kManifestRefusedText);
        return;
    }

    // Items are known by the file they install: names that differ only where the
    // file system does not look are one item, listed twice.
    TiXmlElement* serverRoot = m_serverDoc->FirstChildElement();
    for (TiXmlElement* item = serverRoot ? serverRoot->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        if (const char* name = ListedName(*item))
            m_serverItems[InstalledFileKey(name)] = {item, item->Attribute("version")};
    }
    // A document listing no file at all is no release: a captive portal's page,
    // an empty root or another server's XML. Taken as one, it would delete the
    // whole installation.
    if (m_serverItems.empty()) {
        StopRun(kManifestRefusedText);
        return;
    }
    m_byHash = AnnouncesByHash(serverRoot);
    if (const char* startExe = serverRoot ? serverRoot->Attribute("startexe") : nullptr) {
        // The server names what will be run: it must stay inside the program folder.
        if (IsUsableItemName(startExe)) m_lobbyExeName = startExe;
    }

    TiXmlElement* ledgerRoot = m_localDoc->Load() ? m_localDoc->FirstChildElement() : nullptr;
    if (ledgerRoot) {
        for (TiXmlElement* item = ledgerRoot->FirstChildElement(); item;
             item = item->NextSiblingElement()) {
            const char* name = ItemName(*item);
            if (!name || IsRunOwnFile(name)) continue;
            const std::string key = InstalledFileKey(name);
            if (!m_serverItems.count(key)) {
                platform::RemoveFile(CheckPathOf(m_appFolder, name));
                ++m_withdrawnFiles;
                continue;
            }
            if (const char* version = item->Attribute("version"))
                m_localItems[key] = {item, version};
        }
    } else {
        m_localDoc = std::make_unique<XmlDocument>(m_localManifestPath);
        StartNewLedger(*m_localDoc, serverRoot);
        m_localDoc->Save();
        ledgerRoot = m_localDoc->FirstChildElement();
    }

    const std::string fileBaseUrl = ManifestFileBase();
    std::set<std::string> queuedKeys;
    bool placeholdersAdded = false;
    for (TiXmlElement* item = serverRoot ? serverRoot->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        const char* nameText = ListedName(*item);
        if (!nameText) continue;
        const char* versionText = item->Attribute("version");
        const std::string name = nameText;
        const std::string version = versionText;
        const std::string key = InstalledFileKey(name);

        auto local = m_localItems.find(key);
        if (local != m_localItems.end() && local->second.version == version &&
            platform::PathExists(CheckPathOf(m_appFolder, name)))
            continue;
        if (!queuedKeys.insert(key).second) {
            // Queued twice, the second request of one URL would meet the first
            // one's worker still running and be refused, and the run would end as
            // broken off; two names of one file would both be recorded as current
            // for whichever content landed last.
            m_host.ShowMessage(kDuplicateItemText);
            continue;
        }
        if (local == m_localItems.end()) {
            auto* placeholder = new TiXmlElement("item");
            placeholder->SetAttribute("name", nameText);
            placeholder->SetAttribute("size", "0");
            placeholder->SetAttribute("version", "0");
            ledgerRoot->LinkEndChild(placeholder);
            m_localItems[key] = {placeholder, version};
            placeholdersAdded = true;
        } else {
            local->second.version = version;
        }

        const std::string url = fileBaseUrl + name;
        const uint64_t size = ParseSize(item->Attribute("size"));
        // A hash is held to when the release vouches for it by its signature, and
        // when the file is fetched by it: an address that names a hash promises
        // those bytes, whoever signed what.
        const char* sha256 = item->Attribute("sha256");
        const bool checked = sha256 && (m_manifestKey || (m_byHash && IsSha256Hex(sha256)));
        const ChunkIndexItem chunkIndex = ChunkIndexOf(*item);
        m_pendingFiles[url] = {.installPath = m_appFolder + ToLocalPath(name),
                               .name = name,
                               .size = size,
                               .sha256 = checked ? sha256 : "",
                               .chunkIndexUrl = chunkIndex.url,
                               .chunkIndexSha256 = chunkIndex.sha256,
                               .countedBytes = size,
                               .incoming = nullptr,
                               .kept = std::nullopt};
        m_bytesTotal += size;
        m_downloadQueue.push_back(url);
    }
    // One save for every placeholder, before the first download: a save per item
    // would write the whole ledger once for each new file, which for a release of
    // many thousand files takes longer than the files themselves.
    if (placeholdersAdded) m_localDoc->Save();
    ClaimKeptDownloads();
    LogManifest("accepted", {});
    StartNextDownload();
}
