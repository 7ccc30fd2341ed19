#pragma once
// A whole update run inside the test process: the real window (offscreen), its
// download engine and the run, against the tests' server, over a program folder
// in a temporary folder. Message boxes are recorded instead of shown.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fault_server.h"
#include "tests/support/signing_key_pair.h"
#include "tests/support/temp_folder.h"

// A release as the server publishes it: content by item name; a name ending in
// ".zlib" is served compressed.
using Release = std::map<std::string, std::string>;

// Where a release's payloads are served: under their names only, or by their
// hashes too (every item lists one, and the manifest announces them).
enum class PayloadAddress { Name, Hash };

class WholeRunFixture {
public:
    // With keys, the runs trust keys.publicKey, as a build made with it would,
    // and every release is published signed by keys.secret, each item with its
    // payload's hash; without, releases and runs are unsigned.
    explicit WholeRunFixture(std::optional<SigningKeyPair> keys = std::nullopt,
                             PayloadAddress address = PayloadAddress::Name);
    ~WholeRunFixture();

    // Puts the release on the server under its names and returns the manifest.
    std::string Publish(const Release& release);
    // The program folder as a finished run of the release leaves it.
    void InstallRelease(const Release& release);
    // The path a run asks for an item of the release published last at first:
    // by its payload's hash, or its name.
    std::string FirstPathOf(const std::string& name) const;

    // Runs the updater once; true when it ended (or stopped) within bound.
    bool Run(std::chrono::milliseconds bound);
    // The most bytes any temporary file in the program folder was seen to hold
    // while the runs went on, looked at whenever the test's thread was free.
    uint64_t LargestTemporaryFileSeen() const { return m_largestTemporaryFile; }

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
    // The manifest's line for an item whose payload is served as payload.
    std::string ItemLine(const std::string& name, const std::string& payload,
                         const std::string& version) const;
    void NoteTemporaryFiles();

    std::optional<SigningKeyPair> m_keys;
    PayloadAddress m_address;
    std::string m_manifest;
    // By item name: where the payload published last is served by its hash.
    std::map<std::string, std::string> m_byHashPaths;
    uint64_t m_largestTemporaryFile = 0;
};
