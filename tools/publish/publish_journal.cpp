/*
 * Writes a journal as tab-separated lines under a heading and reads it back, giving up the whole
 * text at the first line that does not fit. JournalText and ParseJournal share the heading and the
 * three kinds of line, so a change of format concerns both.
 */
#include "tools/publish/publish_journal.h"

#include "release/item_name.h"
#include "tools/publish/headed_lines.h"

namespace {

// Names hold no control characters (the name rule refuses them), so a tab
// separates names and a line ends an entry.
constexpr std::string_view kHeading = "veltrin-publish journal 1";
constexpr std::string_view kPayload = "payload";
constexpr std::string_view kManifest = "manifest";
constexpr std::string_view kSignature = "signature";

// Splits at each tab and keeps empty fields. Even an empty line gives one field, so front() in
// ParseJournal is valid.
std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
        fields.emplace_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.emplace_back(line);
    return fields;
}

// The backslash is refused too, since Windows takes it as a folder separator.
bool AllUsable(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!IsUsableItemName(name) || name.find('\\') != std::string::npos) return false;
    return true;
}

}  // namespace

std::string JournalText(const PublishJournal& journal) {
    std::string text = std::string(kHeading) + "\n";
    for (const PublishJournal::Rename& rename : journal.payloads)
        text += std::string(kPayload) + "\t" + rename.staged + "\t" + rename.target + "\n";
    text += std::string(kManifest) + "\t" + journal.manifest + "\n";
    if (journal.signature) text += std::string(kSignature) + "\t" + *journal.signature + "\n";
    return text;
}

std::optional<PublishJournal> ParseJournal(std::string_view text) {
    const std::optional<std::vector<std::string_view>> lines = HeadedLines(text, kHeading);
    if (!lines) return std::nullopt;
    PublishJournal journal;
    for (const std::string_view line : *lines) {
        std::vector<std::string> fields = Fields(line);
        // Taken out first, so that AllUsable checks only names.
        const std::string kind = fields.front();
        fields.erase(fields.begin());
        if (!AllUsable(fields)) return std::nullopt;
        // Payload lines may come in any number; a second manifest or signature line matches no
        // branch and voids the journal.
        if (kind == kPayload && fields.size() == 2)
            journal.payloads.push_back({fields[0], fields[1]});
        else if (kind == kManifest && fields.size() == 1 && journal.manifest.empty())
            journal.manifest = fields[0];
        else if (kind == kSignature && fields.size() == 1 && !journal.signature)
            journal.signature = fields[0];
        else
            return std::nullopt;
    }
    // The manifest is required, while a missing signature means an unsigned release.
    if (journal.manifest.empty()) return std::nullopt;
    return journal;
}
