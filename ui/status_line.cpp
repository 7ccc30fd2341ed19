#include "ui/status_line.h"

#include <string>

#include "resources/strings.h"
#include "session/text_format.h"

namespace {

// The length of the UTF-8 sequence that starts with lead, and how many UTF-16
// units its character takes: characters beyond the basic plane take a pair.
struct Sequence {
    size_t bytes;
    size_t units;
};

Sequence SequenceAt(unsigned char lead) {
    if (lead >= 0xF0) return {4, 2};
    if (lead >= 0xE0) return {3, 1};
    if (lead >= 0xC0) return {2, 1};
    return {1, 1};
}

// The line cut to at most maxUnits UTF-16 units, never inside a character.
std::string CutToUnits(const std::string& line, size_t maxUnits) {
    size_t at = 0;
    size_t units = 0;
    while (at < line.size()) {
        const Sequence next = SequenceAt(static_cast<unsigned char>(line[at]));
        if (units + next.units > maxUnits) break;
        units += next.units;
        at += next.bytes;
    }
    return line.substr(0, at);
}

}  // namespace

std::string FormatStatusLine(size_t pendingFiles, uint32_t filesDone,
                             const std::string& currentFileName) {
    if (pendingFiles == 0) return kStatusFetchingManifest;
    // More files done than pending (a URL installed twice) still leaves none.
    const uint32_t pending = static_cast<uint32_t>(pendingFiles);
    const uint32_t remaining = pending > filesDone ? pending - filesDone : 0;
    const std::string line =
        StringFormat(kStatusFilesLeftFormat, remaining, currentFileName.c_str());
    // The line has a fixed-size buffer of 128 UTF-16 units, terminator included.
    // A longer line (a file name of more than about 110 characters) is cut at the
    // limit, never inside a surrogate pair, and shown as far as it goes.
    return CutToUnits(line, kStatusLineMaxUnits);
}
