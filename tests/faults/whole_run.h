#pragma once
// A whole update run inside the test process: the real window (offscreen), its
// download engine and the run, against the tests' server, over a program folder
// in a temporary folder. Message boxes are recorded instead of shown.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"

// A release as the server publishes it: content by item name; a name ending in
// ".zlib" is served compressed.
using Release = std::map<std::string, std::string>;

class WholeRunFixture {
public:
    WholeRunFixture();
    ~WholeRunFixture();

    // Puts the release on the server under its names and returns the manifest.
    std::string Publish(const Release& release);
    // The program folder as a finished run of the release leaves it.
    void InstallRelease(const Release& release);

    // Runs the updater once; true when it ended (or stopped) within bound.
    bool Run(std::chrono::milliseconds bound);

    // The content at an item's local path (without ".zlib"), if the file exists.
    std::optional<std::string> InstalledContent(const std::string& name) const;
    // The version the ledger names for an item, if any.
    std::optional<std::string> LedgerVersion(const std::string& name) const;
    std::string Ledger() const;
    bool LobbyStarted() const;

    static std::string VersionOf(const std::string& content);

    testsupport::FaultServer server;
    TempFolder program;
    std::vector<std::string> messages;

private:
    std::string m_manifest;
};
