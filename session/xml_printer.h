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

class XmlPrinter : public TiXmlVisitor {
public:
    // expectedSize: room to make at once, for a document of about that size.
    explicit XmlPrinter(size_t expectedSize = 0) { m_text.reserve(expectedSize); }

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;
    bool VisitExit(const TiXmlElement& element) override;
    bool Visit(const TiXmlDeclaration& declaration) override;
    bool Visit(const TiXmlText& text) override;
    bool Visit(const TiXmlComment& comment) override;
    bool Visit(const TiXmlUnknown& unknown) override;

    const std::string& Text() const { return m_text; }

private:
    void Indent();
    void LineBreak() { m_text += '\n'; }
    // Appends text with TinyXML's five entities for & < > " ' and a numeric
    // character reference for each byte below 32.
    void AppendEscaped(std::string_view text);

    std::string m_text;
    int m_depth = 0;
    // Inside an element whose only child is a text: no line breaks around it.
    bool m_textInline = false;
};
