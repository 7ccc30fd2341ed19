#pragma once
// Prints a document byte for byte as TinyXML's own printer does (four spaces a
// level, a line break after each node, a lone text child inside its element's
// line), in a fraction of its time: the ledger is saved whole after every group
// of files, and TinyXML's printer spent most of a run of many small files
// escaping the same attributes one character at a time.
#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class XmlPrinter : public TiXmlVisitor {
public:
    // Where the printed text of a node one level below the top stands.
    struct Piece {
        const TiXmlNode* node;
        size_t begin;
        size_t end;
    };

    // expectedSize: room to make at once, for a document of about that size.
    // depth: the level of the first node printed, 0 for a whole document.
    explicit XmlPrinter(size_t expectedSize = 0, int depth = 0) : m_depth(depth) {
        m_text.reserve(expectedSize);
    }

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;
    bool VisitExit(const TiXmlElement& element) override;
    bool Visit(const TiXmlDeclaration& declaration) override;
    bool Visit(const TiXmlText& text) override;
    bool Visit(const TiXmlComment& comment) override;
    bool Visit(const TiXmlUnknown& unknown) override;

    const std::string& Text() const { return m_text; }
    std::string TakeText() { return std::move(m_text); }
    // The nodes printed one level below the top (the items under a document's
    // root element), in order.
    const std::vector<Piece>& Pieces() const { return m_pieces; }

private:
    void Indent();
    void LineBreak() { m_text += '\n'; }
    // Appends text with TinyXML's five entities for & < > " ' and a numeric
    // character reference for each byte below 32.
    void AppendEscaped(std::string_view text);

    // Opens or closes the piece of a node at the level the pieces are taken at.
    void BeginPiece(const TiXmlNode& node);
    void EndPiece();

    std::string m_text;
    int m_depth;
    std::vector<Piece> m_pieces;
    // Inside an element whose only child is a text: no line breaks around it.
    bool m_textInline = false;
};
