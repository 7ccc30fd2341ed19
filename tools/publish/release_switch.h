#pragma once
// Putting a staged release in place of the one a server folder serves. The
// payloads are addressed by their items' names, so a static server cannot take a
// new release in one step: each changed payload is renamed over its old one, then
// the manifest over the old manifest. Everything is on the disk before the first
// rename, so the renames follow each other at once, and a journal written before
// them lets the next publish finish a switch that was cut short.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/by_hash_payloads.h"
#include "tools/publish/payload_writer.h"

struct ManifestReplacement {
    std::string manifest;                  // the text of update.xml
    std::optional<std::string> signature;  // of update.xml.minisig; none when unsigned
};

// Stages the manifest (and its signature), puts the payloads byHash lists in
// place by their hash (new names, which no served file depends on), journals the
// switch, renames every payload into place, then the manifest, and flushes each
// folder concerned before the next step depends on it. An unsigned release removes the signature an
// earlier signed one left, which would no longer match. Returns whether it
// removed one. Throws std::runtime_error on failure: before the journal is
// written the served release is untouched and the staged files are gone; after,
// the journal stays for the next publish.
bool SwitchRelease(const std::filesystem::path& folder, std::vector<StagedPayload>& payloads,
                   const std::vector<ByHashPayload>& byHash,
                   const ManifestReplacement& replacement);

// Whether a switch was cut short in folder and awaits completion.
bool HasInterruptedSwitch(const std::filesystem::path& folder);

// Completes a switch that was cut short, from its journal; returns false when
// there was none. Throws std::runtime_error when the journal is damaged or a
// rename fails.
bool CompleteInterruptedSwitch(const std::filesystem::path& folder);
