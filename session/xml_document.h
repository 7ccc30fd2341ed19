#pragma once
// A manifest or ledger document bound to its file.
#include <tinyxml.h>

#include <cstddef>
#include <string>

class XmlDocument : public TiXmlDocument {
public:
    // Deeper element nesting than this is not a manifest; the parser would
    // recurse once per level, so a hostile file could exhaust the stack.
    static constexpr int kMaxNesting = 256;

    explicit XmlDocument(const std::string& path);

    // Loads and parses the file, detecting its encoding. False when it is missing,
    // unreadable, nested too deeply or not XML.
    bool Load();
    // Parses text as Load parses the file's bytes.
    bool LoadText(const std::string& text);

    // Saves with a UTF-8 byte-order mark, replacing the file in one step so that
    // an interrupted save leaves the previous content.
    bool Save();

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    size_t m_lastSavedSize = 0;
};

// The depth of element nesting in XML text as the parser would reach it, counted
// without parsing it. A declaration written in a form whose end the count cannot
// be sure of counts as deeper than any limit.
int ElementNestingDepth(const std::string& text);
