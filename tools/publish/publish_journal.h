#pragma once
// The journal of a release's switch: which staged files are to be renamed onto
// which names, written down before the first rename. A publish that stops among
// the renames leaves it behind, and the next one completes the switch from it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PublishJournal {
    struct Rename {
        std::string staged;  // relative to the server folder, "/" between folders
        std::string target;
        bool operator==(const Rename&) const = default;
    };
    std::vector<Rename> payloads;
    std::string manifest;                  // the staged update.xml
    std::optional<std::string> signature;  // the staged update.xml.minisig; none when unsigned
};

std::string JournalText(const PublishJournal& journal);

// The journal that text holds; nothing when it is not one, or when a name in it
// would lead outside the server folder.
std::optional<PublishJournal> ParseJournal(std::string_view text);
