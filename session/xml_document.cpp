#include "session/xml_document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/error_or.h"
#include "platform/file_path.h"
#include "session/xml_printer.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A document's file made where there was none.
constexpr unsigned kNewFileMode = 0644;

std::string FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

// TinyXML steps over a UTF-8 sequence by the length its lead byte announces, up
// to 4 bytes, even when the text ends inside it: a lead byte just before the end
// takes it past the terminating NUL and on through whatever memory follows.
constexpr size_t kLongestParserStep = 4;

// The text as TinyXML's own file loading hands it to the parser (cut at the first
// NUL, every line end made "\n"), followed by enough NULs that any step over the
// end lands on one.
std::string ParserInput(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() + kLongestParserStep);
    for (size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        if (bytes[i] != '\r') {
            text += bytes[i];
            continue;
        }
        text += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    text.append(kLongestParserStep, '\0');
    return text;
}

}  // namespace

XmlDocument::XmlDocument(const std::string& path) : TiXmlDocument(path), m_path(path) {}

bool XmlDocument::Load() {
    std::ifstream file(platform::PathFromUtf8(m_path), std::ios::binary);
    if (!file) return false;
    return LoadText({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
}

bool XmlDocument::LoadText(const std::string& text) {
    if (ElementNestingDepth(text) > kMaxNesting) return false;
    Clear();
    // New nodes may take the addresses of the old ones printed last.
    m_pieces.clear();
    m_pieceOf.clear();
    Parse(ParserInput(text).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !Error();
}

bool XmlDocument::Save() {
    PrintWhole();
    const std::error_code failure = platform::ReplaceFileAtomically(m_path, [this](FILE* file) {
        const bool written =
            std::fwrite(kUtf8Bom.data(), 1, kUtf8Bom.size(), file) == kUtf8Bom.size() &&
            std::fwrite(m_printed.data(), 1, m_printed.size(), file) == m_printed.size();
        return written ? std::error_code() : platform::LastErrnoError();
    });
    return !failure;
}

std::optional<platform::FileReplacement> XmlDocument::PrepareSaveChanged(
    const std::vector<const TiXmlElement*>& changed) {
    PrintChanged(changed);
    platform::ErrorOr<platform::FileReplacement> prepared =
        platform::FileReplacement::Create(m_path, kNewFileMode);
    if (!prepared || prepared->SetPermissions(FileMode()) ||
        prepared->Write(reinterpret_cast<const uint8_t*>(kUtf8Bom.data()), kUtf8Bom.size()) ||
        prepared->Write(reinterpret_cast<const uint8_t*>(m_printed.data()), m_printed.size()))
        return std::nullopt;
    return std::move(*prepared);
}

bool XmlDocument::CommitSave(platform::FileReplacement& prepared) const {
    // The new name lives in the folder: without its flush a power cut may bring
    // back the old content.
    return !prepared.CloseFlushed() && !prepared.Commit() &&
           !platform::FlushFolder(FolderOf(m_path));
}

void XmlDocument::PrintWhole() {
    // The ledger is saved again and again at about the same size.
    XmlPrinter printer(m_printed.size() + m_printed.size() / 8);
    Accept(&printer);
    m_printed = printer.TakeText();
    m_pieces.clear();
    m_pieceOf.clear();
    const TiXmlElement* root = RootElement();
    const std::vector<XmlPrinter::Piece>& pieces = printer.Pieces();
    // Only the children of one root element can be printed again on their own.
    if (root && std::all_of(pieces.begin(), pieces.end(),
                            [root](const auto& piece) { return piece.node->Parent() == root; })) {
        m_pieces = pieces;
        for (size_t index = 0; index < m_pieces.size(); ++index)
            m_pieceOf.emplace(m_pieces[index].node, index);
    }
}

void XmlDocument::PrintChanged(const std::vector<const TiXmlElement*>& changed) {
    std::vector<size_t> reprinted;
    for (const TiXmlElement* element : changed) {
        const auto piece = m_pieceOf.find(element);
        if (piece == m_pieceOf.end()) return PrintWhole();
        reprinted.push_back(piece->second);
    }
    if (!SameChildrenAsPrinted()) return PrintWhole();
    std::sort(reprinted.begin(), reprinted.end());
    reprinted.erase(std::unique(reprinted.begin(), reprinted.end()), reprinted.end());

    std::string text;
    text.reserve(m_printed.size() + m_printed.size() / 8);
    // Up to where the last text has been taken over, in its own offsets.
    size_t copied = 0;
    auto nextReprinted = reprinted.begin();
    for (size_t index = 0; index < m_pieces.size(); ++index) {
        XmlPrinter::Piece& piece = m_pieces[index];
        const size_t oldBegin = piece.begin;
        const size_t oldEnd = piece.end;
        text.append(m_printed, copied, oldBegin - copied);
        piece.begin = text.size();
        if (nextReprinted != reprinted.end() && *nextReprinted == index) {
            ++nextReprinted;
            XmlPrinter printer(oldEnd - oldBegin, 1);
            piece.node->Accept(&printer);
            text += printer.Text();
        } else {
            text.append(m_printed, oldBegin, oldEnd - oldBegin);
        }
        piece.end = text.size();
        copied = oldEnd;
    }
    text.append(m_printed, copied);
    m_printed = std::move(text);
}

unsigned XmlDocument::FileMode() const {
    const platform::ErrorOr<unsigned> existing = platform::FilePermissions(m_path);
    return existing ? *existing : kNewFileMode;
}

bool XmlDocument::SameChildrenAsPrinted() const {
    // The ends only: walking every child cost as much as printing them. Items
    // added or removed in between break PrepareSaveChanged's contract.
    const TiXmlElement* root = RootElement();
    return root && !m_pieces.empty() && root->FirstChild() == m_pieces.front().node &&
           root->LastChild() == m_pieces.back().node;
}

namespace {

constexpr size_t kNoEnd = std::string::npos;

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_' || c == ':'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The parser starts an element at '<' followed by a letter, '_' or any byte from
// 127 up; every other '<' that opens no comment, CDATA, declaration or end tag
// is skipped to its first '>'.
bool StartsElement(char c) {
    return static_cast<unsigned char>(c) >= 127 || IsAsciiLetter(c) || c == '_';
}

bool StartsWithIgnoringCase(const std::string& text, size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    return true;
}

size_t SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    return at;
}

// Where a declaration "<?xml ...?>" starting at `at` ends, when it is written the
// plain way: names, '=' and quoted values without blanks, quotes, '<', '>', '='
// or '&'. The parser ends a declaration at a '>' that lies outside the values it
// reads, and which quotes open a value depends on the attribute's name; only in
// the plain form does every reading end at the same '>'. kNoEnd otherwise.
size_t PlainDeclarationEnd(const std::string& text, size_t at) {
    constexpr std::string_view kValueStops = "\"'<>=& \t\r\n";
    size_t p = at + std::char_traits<char>::length("<?xml");
    for (;;) {
        const size_t afterName = p;
        p = SkipBlanks(text, p);
        if (text.compare(p, 2, "?>") == 0) return p + 2;
        if (p == afterName || p >= text.size() || !IsNameStart(text[p])) return kNoEnd;
        while (p < text.size() && IsNameChar(text[p])) ++p;
        p = SkipBlanks(text, p);
        if (p >= text.size() || text[p] != '=') return kNoEnd;
        p = SkipBlanks(text, p + 1);
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return kNoEnd;
        const char quote = text[p++];
        while (p < text.size() && kValueStops.find(text[p]) == std::string_view::npos) ++p;
        if (p >= text.size() || text[p] != quote) return kNoEnd;
        ++p;
    }
}

}  // namespace

int ElementNestingDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    auto skipPast = [&](const char* terminator) {
        size_t end = text.find(terminator, at);
        at = end == std::string::npos ? text.size()
                                      : end + std::char_traits<char>::length(terminator);
    };
    // Each construct ends where the parser ends it; ending it anywhere else would
    // hide elements from the count or show it end tags the parser never sees.
    while ((at = text.find('<', at)) != std::string::npos) {
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (text.compare(at, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (StartsWithIgnoringCase(text, at, "<?xml")) {
            at = PlainDeclarationEnd(text, at);
            if (at == kNoEnd) return std::numeric_limits<int>::max();
        } else if (next == '/') {
            // Outside every element the parser passes over an end tag as unknown
            // markup: it closes nothing.
            depth = std::max(0, depth - 1);
            skipPast(">");
        } else if (StartsElement(next)) {
            // A start tag: find its end, stepping over quoted attribute values.
            char quote = 0;
            size_t end = at + 1;
            for (; end < text.size(); ++end) {
                char c = text[end];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            bool selfClosing = end < text.size() && text[end - 1] == '/';
            if (!selfClosing) deepest = std::max(deepest, ++depth);
            at = end;
        } else {
            // "<!DOCTYPE ...>", "<?name ...>" and stray '<': unknown markup, which
            // the parser ends at its first '>'.
            skipPast(">");
        }
    }
    return deepest;
}
