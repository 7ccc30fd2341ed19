#pragma once
// The name endings that carry meaning between the updater, its server and its
// own later runs.
#include <string_view>

// A payload the server stores compressed; installed under the name without it.
inline constexpr std::string_view kCompressedSuffix = ".zlib";
// A replaced file set aside while in use; a later start deletes it.
inline constexpr std::string_view kSetAsideSuffix = ".del";
// A large download cut short keeps its content beside its target under the
// target's name and this ending, with a record of it under the second: a later
// run goes on from them. Both end as set-aside files do, so that no release can
// name them and an updater that knows nothing of them sweeps them away.
inline constexpr std::string_view kPartialContentSuffix = ".partial.del";
inline constexpr std::string_view kPartialRecordSuffix = ".partial.xml.del";

// Whether a file name or path is a kept partial download's content or record.
constexpr bool IsPartialDownloadName(std::string_view name) {
    return name.ends_with(kPartialContentSuffix) || name.ends_with(kPartialRecordSuffix);
}

// Whether a name or path is a compressed payload's: its file name's extension is
// exactly ".zlib" (case-sensitive). The one rule for where a payload is installed
// and where the run later looks for it: two rules would fetch a file every run.
constexpr bool IsCompressedTarget(std::string_view path) {
    return path.ends_with(kCompressedSuffix);
}

// The name or path a payload is installed under.
constexpr std::string_view InstalledNameOf(std::string_view path) {
    return IsCompressedTarget(path) ? path.substr(0, path.size() - kCompressedSuffix.size()) : path;
}
