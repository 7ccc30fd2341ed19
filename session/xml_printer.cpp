/*
 * Prints TinyXML nodes into one string as a visitor and notes which stretch of it each node at
 * level 1 takes up. TinyXML calls VisitEnter before an element's children and VisitExit after
 * them, so the depth set by the one holds for the children and is undone by the other. Attributes
 * and ordinary text are escaped, while comments, CDATA and unknown markup go out as stored.
 */
#include "session/xml_printer.h"

#include <array>
#include <cstdio>

bool XmlPrinter::VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) {
    BeginPiece(element);
    Indent();
    m_text += '<';
    m_text += element.Value();
    for (const TiXmlAttribute* attribute = firstAttribute; attribute; attribute = attribute->Next()) {
        m_text += ' ';
        AppendEscaped(attribute->NameTStr());
        // A value holding a double quote stands between single quotes, which its
        // escaped apostrophes cannot end.
        const char quote = attribute->ValueStr().find('"') == std::string::npos ? '"' : '\'';
        m_text += '=';
        m_text += quote;
        AppendEscaped(attribute->ValueStr());
        m_text += quote;
    }
    const TiXmlNode* child = element.FirstChild();
    if (!child) {
        m_text += " />";
        LineBreak();
    } else {
        m_text += '>';
        const TiXmlText* text = child->ToText();
        // A lone text shares the line with its tags; a CDATA child, or text with siblings, gets
        // lines of its own. With no sibling to see it, the flag reaches only that text and this
        // element's VisitExit, which clears it.
        if (text && element.LastChild() == child && !text->CDATA())
            m_textInline = true;
        else
            LineBreak();
    }
    ++m_depth;
    return true;
}

bool XmlPrinter::VisitExit(const TiXmlElement& element) {
    // Lowered first, so that the end tag lines up with its start tag and EndPiece sees the level
    // BeginPiece saw.
    --m_depth;
    if (element.FirstChild()) {
        if (m_textInline)
            m_textInline = false;
        else
            Indent();
        m_text += "</";
        m_text += element.Value();
        m_text += '>';
        LineBreak();
    }
    EndPiece();
    return true;
}

bool XmlPrinter::Visit(const TiXmlDeclaration& declaration) {
    BeginPiece(declaration);
    Indent();
    declaration.Print(nullptr, 0, &m_text);
    LineBreak();
    EndPiece();
    return true;
}

bool XmlPrinter::Visit(const TiXmlText& text) {
    BeginPiece(text);
    if (text.CDATA()) {
        Indent();
        m_text += "<![CDATA[";
        m_text += text.Value();
        m_text += "]]>";
        LineBreak();
    } else if (m_textInline) {
        AppendEscaped(text.ValueTStr());
    } else {
        Indent();
        AppendEscaped(text.ValueTStr());
        LineBreak();
    }
    EndPiece();
    return true;
}

bool XmlPrinter::Visit(const TiXmlComment& comment) {
    BeginPiece(comment);
    Indent();
    m_text += "<!--";
    m_text += comment.Value();
    m_text += "-->";
    LineBreak();
    EndPiece();
    return true;
}

bool XmlPrinter::Visit(const TiXmlUnknown& unknown) {
    BeginPiece(unknown);
    Indent();
    m_text += '<';
    m_text += unknown.Value();
    m_text += '>';
    LineBreak();
    EndPiece();
    return true;
}

void XmlPrinter::BeginPiece(const TiXmlNode& node) {
    // The begin is taken before the indent and the end after the line break, so a piece covers
    // whole lines: a childless element named a that starts at offset 4 ends at 14.
    if (m_depth == 1) m_pieces.push_back({&node, m_text.size(), m_text.size()});
}

void XmlPrinter::EndPiece() {
    // Nodes nested deeper add no piece, so the last one still belongs to the node closing here.
    if (m_depth == 1) m_pieces.back().end = m_text.size();
}

void XmlPrinter::Indent() {
    for (int level = 0; level < m_depth; ++level) m_text += "    ";
}

namespace {

// The bytes TinyXML writes as an entity or a character reference.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 32; ++c) escaped[c] = true;
    for (unsigned char c : {'&', '<', '>', '"', '\''}) escaped[c] = true;
    return escaped;
}();

std::string_view EntityOf(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return {};
    }
}

}  // namespace

// Copies unescaped runs in one go; plain marks where the current run begins. For a&b, the stop at
// 1 appends a and the entity and moves plain to 2, and the last append adds b.
void XmlPrinter::AppendEscaped(std::string_view text) {
    size_t plain = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (!kEscaped[c]) continue;
        m_text.append(text, plain, at - plain);
        plain = at + 1;
        if (const std::string_view entity = EntityOf(text[at]); !entity.empty()) {
            m_text += entity;
            continue;
        }
        char reference[8];
        // A tab becomes &#x09;, six characters and the terminating zero, which fit the 8 bytes.
        std::snprintf(reference, sizeof reference, "&#x%02X;", c);
        m_text += reference;
    }
    m_text.append(text, plain);
}
