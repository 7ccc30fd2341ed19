/*
 * Runs the real update dialog against a local server and a program folder, and lets tests look at
 * what it left there. Publish turns a release into routes and a manifest; InstallRelease does the
 * same and also writes the files and the manifest into the folder as the installed state. A test
 * therefore installs the old release, publishes the new one, overrides routes if it wants a fault,
 * and calls Run. The environment variables and the message presenter are shared by the whole
 * process, so only one fixture may live at a time.
 */
#include "tests/faults/whole_run.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/message_box.h"
#include "session/xml_document.h"
#include "signing/minisign_signer.h"
#include "signing/sha256_digest.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/zlib_payload.h"
#include "ui/veltrin_dlg.h"

namespace {

constexpr char kFilePath[] = "/download/Quilloupdate/";
// Leaves a marker beside itself, QuilloGameCenter.exe.started, which is how a test sees that the
// lobby was launched.
constexpr char kLobbyScript[] = "#!/bin/sh\ntouch \"$0.started\"\n";

std::string LocalName(const std::string& name) {
    std::string local = name.ends_with(".zlib") ? name.substr(0, name.size() - 5) : name;
    return local;
}

}  // namespace

WholeRunFixture::WholeRunFixture(std::optional<SigningKeyPair> keys, PayloadAddress address)
    : m_keys(std::move(keys)), m_address(address) {
    SetEnvironmentValue("VELTRIN_UPDATE_SERVER", server.Origin().c_str());
    SetEnvironmentValue("VELTRIN_STATS_SERVER", server.Origin().c_str());
    // The presenter holds this, so the destructor has to take it out before the fixture's messages
    // are gone.
    platform::SetMessageBoxPresenter(
        [this](const std::string&, const std::string& text) { messages.push_back(text); });
    const std::string lobby = program / "QuilloGameCenter.exe";
    WriteFileBytes(lobby, kLobbyScript);
    // The script needs the execute bit to be started as a program.
    chmod(lobby.c_str(), 0755);
}

WholeRunFixture::~WholeRunFixture() {
    platform::SetMessageBoxPresenter({});
    RemoveEnvironmentValue("VELTRIN_UPDATE_SERVER");
    RemoveEnvironmentValue("VELTRIN_STATS_SERVER");
}

// std::hash is only sure to repeat its values within one execution of the program, so these
// versions must not be stored or compared across executions.
std::string WholeRunFixture::VersionOf(const std::string& content) {
    return std::to_string(std::hash<std::string>{}(content));
}

// Size and hash describe the payload as served, compressed for a .zlib item, while the version
// passed in comes from the unpacked content. The name goes into the XML unescaped, so it must not
// hold quotes or markup characters.
std::string WholeRunFixture::ItemLine(const std::string& name, const std::string& payload,
                                      const std::string& version) const {
    std::string line = "    <item name=\"" + name + "\" size=\"" + std::to_string(payload.size()) +
                       "\" version=\"" + version + "\"";
    if (m_keys || m_address == PayloadAddress::Hash) {
        line += " sha256=\"" +
                Sha256Hex(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()) + "\"";
    }
    return line + " />\n";
}

std::string WholeRunFixture::Publish(const Release& release) {
    m_manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\"";
    if (m_address == PayloadAddress::Hash) m_manifest += " byhash=\"sha256\"";
    m_manifest += m_keys ? " serial=\"1\">\n" : ">\n";
    // The lobby stand-in is part of every release, already current.
    m_manifest += ItemLine("QuilloGameCenter.exe", kLobbyScript, "lobby");
    for (const auto& [name, content] : release) {
        const std::string payload = name.ends_with(".zlib") ? ZlibPayload(content) : content;
        server.Route(kFilePath + name, {testsupport::CannedReply{.body = payload}});
        if (m_address == PayloadAddress::Hash) {
            // A later Publish overwrites the path for the same name, so FirstPathOf follows the
            // release published last.
            m_byHashPaths[name] =
                kFilePath + std::string("by-hash/") +
                Sha256Hex(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
            server.Route(m_byHashPaths[name], {testsupport::CannedReply{.body = payload}});
        }
        m_manifest += ItemLine(name, payload, VersionOf(content));
    }
    m_manifest += "</root>\n";
    server.Route(std::string(kFilePath) + "update.xml",
                 {testsupport::CannedReply{.body = m_manifest}});
    // Signs the finished text, so nothing may be added to the manifest after this point; the
    // signature covers the exact bytes routed above.
    if (m_keys) {
        server.Route(std::string(kFilePath) + "update.xml.minisig",
                     {testsupport::CannedReply{
                         .body = MinisignSign(m_keys->secret, m_manifest,
                                              "timestamp:1\tfile:update.xml\tprehashed")}});
    }
    return m_manifest;
}

std::string WholeRunFixture::FirstPathOf(const std::string& name) const {
    const auto byHash = m_byHashPaths.find(name);
    return byHash != m_byHashPaths.end() ? byHash->second : kFilePath + name;
}

// Also leaves the server offering this release, so the release to be fetched must be published
// afterwards.
void WholeRunFixture::InstallRelease(const Release& release) {
    const std::string manifest = Publish(release);
    for (const auto& [name, content] : release) {
        const std::string path = program / LocalName(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, content);
    }
    WriteFileBytes(program / "update.xml", manifest);
}

bool WholeRunFixture::Run(std::chrono::milliseconds bound) {
    // A marker from an earlier run would make LobbyStarted true for this one.
    std::remove((program / "QuilloGameCenter.exe.started").c_str());
    CVeltrinDlg window(program.Path(), nullptr,
                       m_keys ? std::optional(m_keys->publicKey) : std::nullopt);
    window.Create();
    // Waiting keeps the event loop turning, which the dialog needs to make progress. Each poll
    // also samples the temporary files, so one that comes and goes between two polls is not seen.
    const bool ended = QTest::qWaitFor(
        [&] {
            NoteTemporaryFiles();
            return window.HasEnded() || window.Run().State() == RunState::Stopped;
        },
        static_cast<int>(bound.count()));
    window.DestroyWindow();
    return ended;
}

void WholeRunFixture::NoteTemporaryFiles() {
    // The updater adds and removes files during this walk, so errors are collected in a code
    // instead of thrown.
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(program.Path(), error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (!entry->path().filename().string().ends_with(".del")) continue;
        // A file that went between the listing and this look held nothing more.
        const std::uintmax_t size = std::filesystem::file_size(entry->path(), error);
        // On failure file_size returns the largest uintmax_t, which would spoil the maximum for
        // good. The error is then cleared, or the loop condition would end the walk early.
        if (!error) m_largestTemporaryFile = std::max<uint64_t>(m_largestTemporaryFile, size);
        error.clear();
    }
}

std::optional<std::string> WholeRunFixture::InstalledContent(const std::string& name) const {
    const std::string path = program / LocalName(name);
    // A missing file gives nullopt, which differs from an empty file's empty string.
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return ReadFileBytes(path);
}

std::optional<std::string> WholeRunFixture::LedgerVersion(const std::string& name) const {
    XmlDocument ledger(program / "update.xml");
    if (!ledger.Load()) return std::nullopt;
    const TiXmlElement* root = ledger.FirstChildElement();
    for (const TiXmlElement* item = root ? root->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        const char* itemName = item->Attribute("name");
        const char* version = item->Attribute("version");
        // Names are compared in served form, with any .zlib suffix. The attribute belongs to the
        // local document, so it is copied before that goes.
        if (itemName && version && name == itemName) return std::string(version);
    }
    return std::nullopt;
}

std::string WholeRunFixture::Ledger() const { return ReadFileBytes(program / "update.xml"); }

bool WholeRunFixture::LobbyStarted() const {
    const std::string marker = program / "QuilloGameCenter.exe.started";
    // The lobby script is a process of its own and may touch the marker after Run has returned,
    // hence the wait of up to ten seconds.
    return QTest::qWaitFor([&] { return PathExists(marker); }, 10000);
}
