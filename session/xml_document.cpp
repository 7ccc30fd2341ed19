#include "session/xml_document.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"
#include "platform/error_or.h"

XmlDocument::XmlDocument(const std::string& path) : TiXmlDocument(path), m_path(path) {}

bool XmlDocument::Load() {
    std::ifstream file(m_path, std::ios::binary);
    if (!file) return false;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (ElementNestingDepth(text) > kMaxNesting) return false;
    return LoadFile(m_path, TIXML_DEFAULT_ENCODING);
}

bool XmlDocument::Save() {
    TiXmlPrinter printer;
    Accept(&printer);
    const std::error_code failure = platform::ReplaceFileAtomically(m_path, [&printer](FILE* file) {
        static const char kUtf8Bom[] = "\xEF\xBB\xBF";
        const bool written = std::fwrite(kUtf8Bom, 1, 3, file) == 3 &&
                             std::fwrite(printer.CStr(), 1, printer.Size(), file) == printer.Size();
        return written ? std::error_code() : platform::LastErrnoError();
    });
    return !failure;
}

int ElementNestingDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    auto skipPast = [&](const char* terminator) {
        size_t end = text.find(terminator, at);
        at = end == std::string::npos ? text.size()
                                      : end + std::char_traits<char>::length(terminator);
    };
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (text.compare(at, 2, "<?") == 0) {
            skipPast("?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            skipPast(">");
        } else if (text.compare(at, 2, "</") == 0) {
            --depth;
            skipPast(">");
        } else {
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
        }
    }
    return deepest;
}
