/*
 * Judges and reshapes item names purely as text, without looking at the disk. Both separators
 * count alike throughout.
 */
#include "release/item_name.h"

#include <algorithm>

#include "release/file_suffixes.h"

namespace {

constexpr size_t kMaxNamePartUnits = 258;

// Length in UTF-16 units, the measure the name limits were set in.
size_t Utf16Units(const std::string& text) {
    size_t units = 0;
    for (unsigned char byte : text) {
        // Continuation bytes add nothing; a four-byte sequence counts 2, for its surrogate pair.
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsUsableItemName(const std::string& name) {
    if (name.empty() || IsSeparator(name.front())) return false;
    if (name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        // Only a whole segment of two dots is refused: "a/../b" fails, while "..a" and "a..b"
        // pass.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::string ToLocalPath(const std::string& name) {
    std::string local = name;
    std::replace(local.begin(), local.end(), '\\', '/');
    return local;
}

std::string CheckPathOf(const std::string& folder, const std::string& name) {
    // Nothing is put between the two, so folder must bring its own final separator. The view
    // points into a temporary that lives until the end of this statement, by which time it has
    // been copied.
    return folder + std::string(InstalledNameOf(ToLocalPath(name)));
}

SegmentName SplitLastSegment(const std::string& urlOrPath) {
    size_t slash = urlOrPath.find_last_of("\\/");
    std::string segment = slash == std::string::npos ? urlOrPath : urlOrPath.substr(slash + 1);
    // "a.tar.gz" splits into "a.tar" and ".gz"; ".ini" has an empty base.
    size_t dot = segment.rfind('.');
    SegmentName name;
    name.base = dot == std::string::npos ? segment : segment.substr(0, dot);
    name.extension = dot == std::string::npos ? std::string() : segment.substr(dot);
    if (Utf16Units(name.base) > kMaxNamePartUnits || Utf16Units(name.extension) > kMaxNamePartUnits)
        return {};
    return name;
}
