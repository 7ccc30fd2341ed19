#pragma once
// A program folder in a temporary folder, an update server on 127.0.0.1 and an
// update window whose run uses both, with message boxes recorded instead of shown.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "session/veltrin_dlg.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"

class SessionFixture {
public:
    SessionFixture() {
        setenv("VELTRIN_UPDATE_SERVER", server.Origin().c_str(), 1);
        platform::SetMessageBoxPresenter(
            [this](const std::string&, const std::string& text) { messages.push_back(text); });
        window = std::make_unique<CVeltrinDlg>();
        window->m_appFolder = program.Path();
    }

    ~SessionFixture() {
        window.reset();
        platform::SetMessageBoxPresenter({});
        unsetenv("VELTRIN_UPDATE_SERVER");
    }

    std::string FileUrl(const std::string& name) const {
        return server.Origin() + "/download/Quilloupdate/" + name;
    }

    void ProcessManifestText(const std::string& manifest) {
        window->ProcessManifest(reinterpret_cast<const uint8_t*>(manifest.data()),
                                static_cast<uint32_t>(manifest.size()));
    }

    // The URLs in the order the run requests them: the one requested first, then
    // the rest of the queue from its back.
    std::vector<std::string> RequestOrder() const {
        std::vector<std::string> order;
        if (!window->m_pendingFiles.empty()) order.push_back(window->m_currentFileName);
        for (auto it = window->m_downloadQueue.rbegin(); it != window->m_downloadQueue.rend(); ++it)
            order.push_back(it->substr(it->rfind('/') + 1));
        return order;
    }

    testsupport::FaultServer server;
    TempFolder program;
    std::vector<std::string> messages;
    std::unique_ptr<CVeltrinDlg> window;
};
