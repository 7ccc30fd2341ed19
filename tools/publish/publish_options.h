#pragma once
// The publisher's command line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/publish/compression_mode.h"

struct PublishOptions {
    std::filesystem::path release;
    std::filesystem::path output;
    std::string name = "Quillo";
    std::string startExe = "QuilloGameCenter.exe";
    CompressionMode compression = CompressionMode::Auto;
    bool keepOld = false;
    // The releases whose payloads stay served by hash: the new one and those
    // before it.
    size_t keepReleases = 3;
    bool dryRun = false;
    unsigned jobs = 0;                             // 0: every core
    uint64_t deltaAbove = uint64_t{8} << 20;       // files this large are chunked; 0: none
    std::optional<uint64_t> serial;                // none: one above the served release's
    std::optional<std::filesystem::path> signKey;  // none: the release goes unsigned
};

struct HelpRequest {};
struct UsageError {
    std::string message;
};

// The arguments after the program's name.
std::variant<PublishOptions, HelpRequest, UsageError> ParsePublishOptions(
    const std::vector<std::string>& arguments);

// The text --help prints.
std::string PublishHelpText();
