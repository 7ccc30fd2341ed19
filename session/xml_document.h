#pragma once
// A manifest or ledger document bound to its file.
#include <tinyxml.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_replacement.h"
#include "session/xml_printer.h"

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
    // The same in two steps, for a caller that flushes the file system anyway,
    // and when nothing changed since the last save but the attributes of
    // changed, each a child of the root element: only they are printed again. A
    // ledger of thousands of files is saved after every group of files
    // installed, and printing it whole each time cost more than the files.
    // Anything else changed in between must be saved with Save; items added or
    // removed at either end are seen, and the document is printed whole.
    //
    // PrepareSaveChanged writes the new text into a temporary file beside the
    // document, none when it cannot. Once a flush of its file system
    // (platform::FlushFileSystems) has put it on the disk, CommitSave makes it
    // the document's file; a prepared save that is dropped leaves the file as
    // it was.
    std::optional<platform::FileReplacement> PrepareSaveChanged(
        const std::vector<const TiXmlElement*>& changed);
    bool CommitSave(platform::FileReplacement& prepared) const;

    const std::string& Path() const { return m_path; }

private:
    // Prints the whole document into m_printed, noting where its items stand.
    void PrintWhole();
    // Brings m_printed up to date when only the elements in changed differ from
    // what it holds.
    void PrintChanged(const std::vector<const TiXmlElement*>& changed);
    // The mode of a prepared save's file, kept from the file it replaces as
    // ReplaceFileAtomically keeps it.
    unsigned FileMode() const;
    // Whether the root element still begins and ends with the children printed last.
    bool SameChildrenAsPrinted() const;

    std::string m_path;
    // The text printed last, saved or prepared to be, and where each child of
    // the root element stands in it when it could be noted.
    std::string m_printed;
    std::vector<XmlPrinter::Piece> m_pieces;
    std::unordered_map<const TiXmlNode*, size_t> m_pieceOf;
};

// The depth of element nesting in XML text as the parser would reach it, counted
// without parsing it. A declaration written in a form whose end the count cannot
// be sure of counts as deeper than any limit.
int ElementNestingDepth(const std::string& text);
