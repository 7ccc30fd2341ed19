#pragma once
// The record kept beside a large download's content when its run ends before
// the content is whole: what the content is the beginning of (the item, its
// version, the address it was requested from, what named the version of the
// answer) and how much of it is on the disk. A later run goes on from it only
// for the same item name and version.
//
// On the disk it is one element, saved whole in one step (a temporary file put
// on the disk, then renamed), so that it always reads as one save or the next:
//   <partial name="data/world.pak" version="9e10…" url="http://host/…/world.pak"
//            etag="&quot;6650a1-4000000&quot;" lastmodified="Fri, 24 May 2024 09:12:01 GMT"
//            length="67108864" durable="33554432" saved="1716542000"/>
// Any thread; each call blocks until the file system has answered.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

struct PartialRecord {
    // The item's name and version as the manifest lists them.
    std::string name;
    std::string version;
    // The address the content was requested from.
    std::string url;
    // Of the answer the content's bytes came from, each empty when it had none.
    std::string etag;
    std::string lastModified;
    // The whole body's length as that answer announced it; 0 when unknown.
    uint64_t length = 0;
    // The content's bytes that are on the disk, its first.
    uint64_t durable = 0;
    // When it was saved, in seconds since 1970 (UTC).
    int64_t saved = 0;

    // Nothing when the file is missing, unreadable or not a whole record.
    static std::optional<PartialRecord> Load(const std::string& path);
    // Saves it, stamped with the present time, over whatever the file held.
    std::error_code Save(const std::string& path);

    bool operator==(const PartialRecord&) const = default;
};

// Where a kept download's content and its record lie, beside target (the local
// path the content is installed at).
std::string PartialContentPath(const std::string& target);
std::string PartialRecordPath(const std::string& target);
