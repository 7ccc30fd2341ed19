#pragma once
// The publisher's command line.
#include <filesystem>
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
    bool dryRun = false;
    unsigned jobs = 0;  // 0: every core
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
