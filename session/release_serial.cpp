/*
 * Reads the release number from a manifest or a ledger. The first two functions keep "no serial"
 * apart from a serial of 0; InstalledSerial folds both into 0.
 */
#include "session/release_serial.h"

#include <tinyxml.h>

#include <charconv>
#include <cstring>

#include "session/xml_document.h"

std::optional<uint64_t> ReleaseSerial(const TiXmlElement* root) {
    const char* text = root ? root->Attribute("serial") : nullptr;
    if (!text || *text == '\0') return std::nullopt;
    const char* end = text + std::strlen(text);
    uint64_t serial = 0;
    const auto [stop, error] = std::from_chars(text, end, serial);
    // The number must fill the whole attribute: "12a" stops at the "a" and is refused, not read as
    // 12.
    if (error != std::errc() || stop != end) return std::nullopt;
    return serial;
}

std::optional<uint64_t> ReleaseSerialOf(const std::string& manifestText) {
    // Measured on the raw text before parsing, because TinyXML descends recursively and deep
    // nesting could exhaust the stack.
    if (ElementNestingDepth(manifestText) > XmlDocument::kMaxNesting) return std::nullopt;
    TiXmlDocument document;
    document.Parse(manifestText.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return std::nullopt;
    return ReleaseSerial(document.RootElement());
}

uint64_t InstalledSerial(const std::string& ledgerPath) {
    XmlDocument ledger(ledgerPath);
    if (!ledger.Load()) return 0;
    return ReleaseSerial(ledger.FirstChildElement()).value_or(0);
}
