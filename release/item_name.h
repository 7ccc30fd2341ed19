#pragma once
// Item names from the manifest and the ledger: relative paths that may use "\" or
// "/" as separators.
#include <string>

// A usable name is a relative path inside the program folder: not empty, not
// starting with a separator, without a colon and without a ".." segment. Any
// other name is treated as if the item had none.
bool IsUsableItemName(const std::string& name);

// The local form of a name or path: every "\" becomes "/".
std::string ToLocalPath(const std::string& name);

// The path whose existence says a file is installed, and that a withdrawn item's
// file is deleted at: folder + the name it is installed under.
std::string CheckPathOf(const std::string& folder, const std::string& name);

// The last segment of a URL or path ("\" and "/" both separate), split at its last
// dot into base name and extension (the extension keeps its dot). Either part
// longer than 258 UTF-16 units makes both empty.
struct SegmentName {
    std::string base;
    std::string extension;
};
SegmentName SplitLastSegment(const std::string& urlOrPath);
