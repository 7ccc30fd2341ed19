#include "tests/faults/whole_run.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/message_box.h"
#include "session/xml_document.h"
#include "tests/support/zlib_payload.h"
#include "ui/veltrin_dlg.h"
#include "tests/support/scoped_environment.h"

namespace {

constexpr char kFilePath[] = "/download/Quilloupdate/";

std::string LocalName(const std::string& name) {
    std::string local = name.ends_with(".zlib") ? name.substr(0, name.size() - 5) : name;
    return local;
}

}  // namespace

WholeRunFixture::WholeRunFixture() {
    SetEnvironmentValue("VELTRIN_UPDATE_SERVER", server.Origin().c_str());
    SetEnvironmentValue("VELTRIN_STATS_SERVER", server.Origin().c_str());
    platform::SetMessageBoxPresenter(
        [this](const std::string&, const std::string& text) { messages.push_back(text); });
    const std::string lobby = program / "QuilloGameCenter.exe";
    WriteFileBytes(lobby, "#!/bin/sh\ntouch \"$0.started\"\n");
    chmod(lobby.c_str(), 0755);
}

WholeRunFixture::~WholeRunFixture() {
    platform::SetMessageBoxPresenter({});
    RemoveEnvironmentValue("VELTRIN_UPDATE_SERVER");
    RemoveEnvironmentValue("VELTRIN_STATS_SERVER");
}

std::string WholeRunFixture::VersionOf(const std::string& content) {
    return std::to_string(std::hash<std::string>{}(content));
}

std::string WholeRunFixture::Publish(const Release& release) {
    m_manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\">\n";
    // The lobby stand-in is part of every release, already current.
    m_manifest += "    <item name=\"QuilloGameCenter.exe\" size=\"0\" version=\"lobby\" />\n";
    for (const auto& [name, content] : release) {
        const std::string payload = name.ends_with(".zlib") ? ZlibPayload(content) : content;
        server.Route(kFilePath + name, {testsupport::CannedReply{.body = payload}});
        m_manifest += "    <item name=\"" + name + "\" size=\"" + std::to_string(payload.size()) +
                      "\" version=\"" + VersionOf(content) + "\" />\n";
    }
    m_manifest += "</root>\n";
    server.Route(std::string(kFilePath) + "update.xml",
                 {testsupport::CannedReply{.body = m_manifest}});
    return m_manifest;
}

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
    std::remove((program / "QuilloGameCenter.exe.started").c_str());
    CVeltrinDlg window(program.Path());
    window.Create();
    const bool ended = QTest::qWaitFor(
        [&] { return window.HasEnded() || window.Run().State() == RunState::Stopped; },
        static_cast<int>(bound.count()));
    window.DestroyWindow();
    return ended;
}

std::optional<std::string> WholeRunFixture::InstalledContent(const std::string& name) const {
    const std::string path = program / LocalName(name);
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
        if (itemName && version && name == itemName) return std::string(version);
    }
    return std::nullopt;
}

std::string WholeRunFixture::Ledger() const { return ReadFileBytes(program / "update.xml"); }

bool WholeRunFixture::LobbyStarted() const {
    const std::string marker = program / "QuilloGameCenter.exe.started";
    return QTest::qWaitFor([&] { return PathExists(marker); }, 10000);
}
