/*
 * Stores a PartialRecord as one XML element and reads it back. Load yields a complete record or
 * nothing: a missing required attribute or a count that does not parse discards the whole file, so
 * the caller has no half-filled record to handle. Save must therefore write what Load accepts,
 * above all counts that ParseCount can read.
 */
#include "session/partial_record.h"

#include <charconv>
#include <chrono>
#include <string_view>

#include "release/file_suffixes.h"
#include "session/xml_document.h"

namespace {

constexpr char kElement[] = "partial";

// The text must be digits from first to last: "33554432" parses, while "12 ", "-5", "+5", an empty
// text and a number beyond 64 bits all give nothing.
std::optional<uint64_t> ParseCount(const char* text) {
    if (!text) return std::nullopt;
    const std::string_view digits(text);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<PartialRecord> PartialRecord::Load(const std::string& path) {
    XmlDocument document(path);
    if (!document.Load()) return std::nullopt;
    const TiXmlElement* element = document.RootElement();
    if (!element || element->ValueStr() != kElement) return std::nullopt;
    const char* name = element->Attribute("name");
    const char* version = element->Attribute("version");
    const char* url = element->Attribute("url");
    const std::optional<uint64_t> length = ParseCount(element->Attribute("length"));
    const std::optional<uint64_t> durable = ParseCount(element->Attribute("durable"));
    const std::optional<uint64_t> saved = ParseCount(element->Attribute("saved"));
    if (!name || !version || !url || !length || !durable || !saved) return std::nullopt;
    PartialRecord record;
    record.name = name;
    record.version = version;
    record.url = url;
    // These two may be absent without spoiling the record. A std::string must not be assigned a
    // null pointer, so absence becomes the empty string.
    const char* etag = element->Attribute("etag");
    const char* lastModified = element->Attribute("lastmodified");
    record.etag = etag ? etag : "";
    record.lastModified = lastModified ? lastModified : "";
    record.length = *length;
    record.durable = *durable;
    record.saved = static_cast<int64_t>(*saved);
    return record;
}

std::error_code PartialRecord::Save(const std::string& path) {
    // The stamp goes into the object too, and stays there even when the write below fails.
    saved = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
    XmlDocument document(path);
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // The document takes ownership of the linked nodes and frees them, so nothing is deleted here.
    auto* element = new TiXmlElement(kElement);
    element->SetAttribute("name", name);
    element->SetAttribute("version", version);
    element->SetAttribute("url", url);
    element->SetAttribute("etag", etag);
    element->SetAttribute("lastmodified", lastModified);
    element->SetAttribute("length", std::to_string(length));
    element->SetAttribute("durable", std::to_string(durable));
    // A clock set before 1970 gives a negative count, and ParseCount refuses a minus sign: written
    // as it is, the record could not be loaded again.
    element->SetAttribute("saved", std::to_string(saved < 0 ? 0 : saved));
    document.LinkEndChild(element);
    return document.Save() ? std::error_code() : std::make_error_code(std::errc::io_error);
}

std::string PartialContentPath(const std::string& target) {
    return target + std::string(kPartialContentSuffix);
}

std::string PartialRecordPath(const std::string& target) {
    return target + std::string(kPartialRecordSuffix);
}
