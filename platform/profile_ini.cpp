/*
 * Reads and edits single keys of an INI text held whole in memory. Both entry points load the file
 * and let Find locate the key as byte offsets; the reader parses the digits found there, while the
 * writer splices the new value into the text and hands the result to an atomic replacement.
 * Working on offsets instead of a parsed model is what leaves comments, blanks and line endings
 * untouched. Offsets and views belong to the text they were computed from and go stale once it is
 * edited.
 */
#include "platform/profile_ini.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/error_or.h"
#include "platform/file_path.h"

namespace platform {

namespace {

// Skipped before the first line is parsed; otherwise a header right behind it would not begin with
// '[' and its section would be missed.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- reading the file's lines -------------------------------------------------

// One line as offsets into the file's text; contentEnd excludes the line ending.
struct Line {
    // For "a=1\r\n" at offset 0, begin is 0, contentEnd 3 and end 5.
    size_t begin;
    size_t contentEnd;
    size_t end;
    bool HasEnding() const { return end > contentEnd; }
};

std::vector<Line> SplitLines(const std::string& text, size_t start) {
    std::vector<Line> lines;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string::npos) {
            // An unterminated last line has contentEnd equal to end, which is what HasEnding
            // tests.
            lines.push_back({start, text.size(), text.size()});
            break;
        }
        // Requiring newline > start keeps the look back inside this line, and inside the text when
        // it opens with '\n'.
        const size_t contentEnd =
            newline > start && text[newline - 1] == '\r' ? newline - 1 : newline;
        lines.push_back({start, contentEnd, newline + 1});
        start = newline + 1;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A '\r' is dropped at the back only, where an unterminated last line or a doubled carriage return
// can leave one.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Bytes outside A to Z pass unchanged, so non-ASCII names must match exactly and the locale has no
// say.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    size_t valueBegin = 0;  // Key: offset of the value's first non-blank in the text
};

// The returned name is a view into text, valid only while text is unchanged.
ParsedLine Parse(const std::string& text, const Line& line) {
    std::string_view content(text.data() + line.begin, line.contentEnd - line.begin);
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return {};
    if (trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        // A header without ']' counts as Other, so it neither opens a section nor ends the current
        // one.
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, Trim(trimmed.substr(1, close - 1)), 0};
    }
    // The first '=' splits the line: "a=b=c" is key "a" with value "b=c".
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view name = Trim(content.substr(0, equals));
    if (name.empty()) return {};
    // For "key = 5" at offset 0, equals is 4 and valueBegin moves from 5 to 6. With a blank value
    // it stops at contentEnd, so the value's length is never negative.
    size_t valueBegin = line.begin + equals + 1;
    while (valueBegin < line.contentEnd && IsBlank(text[valueBegin])) ++valueBegin;
    return {LineKind::Key, name, valueBegin};
}

// Where a key is, or would go, in a file's text.
struct KeyPlace {
    // Empty when the section is missing; the two lines below are then empty too.
    std::optional<Line> sectionHeader;
    std::optional<Line> lastKeyOfSection;
    std::optional<Line> keyLine;
    size_t valueBegin = 0;
};

KeyPlace Find(const std::string& text, std::string_view section, std::string_view key) {
    const size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    KeyPlace place;
    bool inSection = false;
    for (const Line& line : SplitLines(text, start)) {
        const ParsedLine parsed = Parse(text, line);
        if (parsed.kind == LineKind::Section) {
            // Only the first section of a name counts, as with the profile API.
            if (inSection) break;
            inSection = EqualsIgnoringCase(parsed.name, section);
            if (inSection) place.sectionHeader = line;
        } else if (inSection && parsed.kind == LineKind::Key) {
            place.lastKeyOfSection = line;
            if (EqualsIgnoringCase(parsed.name, key)) {
                place.keyLine = line;
                place.valueBegin = parsed.valueBegin;
                // The first of several equal keys wins, for reading and writing alike.
                break;
            }
        }
    }
    return place;
}

// The first newline decides for the whole file, even when its endings are mixed.
std::string LineEndingOf(const std::string& text) {
    const size_t newline = text.find('\n');
    if (newline == std::string::npos) return "\r\n";
    return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

std::string WithKeySet(std::string text, const std::string& section, const std::string& key,
                       const std::string& value) {
    const KeyPlace place = Find(text, section, key);
    if (place.keyLine) {
        // The range runs to contentEnd, so trailing blanks go with the old value, while the key's
        // spelling and the blanks around '=' stay.
        text.replace(place.valueBegin, place.keyLine->contentEnd - place.valueBegin, value);
        return text;
    }
    const std::string eol = LineEndingOf(text);
    const std::string entry = key + "=" + value;
    if (place.sectionHeader) {
        // Following the last key rather than the section's end keeps the new entry above trailing
        // blank lines and comments.
        const Line& after = place.lastKeyOfSection ? *place.lastKeyOfSection : *place.sectionHeader;
        // An unterminated line needs its ending first: adding y=2 to "[a]\nx=1" gives
        // "[a]\nx=1\ny=2", still unterminated.
        text.insert(after.end, after.HasEnding() ? entry + eol : eol + entry);
        return text;
    }
    // A text holding nothing but the byte-order mark gets no line break, so the header becomes its
    // first line.
    if (!text.empty() && text != kByteOrderMark && text.back() != '\n') text += eol;
    text += "[" + section + "]" + eol + entry + eol;
    return text;
}

// A profile value as the profile API reads it as an integer.
int ParseProfileInt(std::string_view value, int defaultValue) {
    value = Trim(value);
    if (value.empty()) return defaultValue;
    const bool negative = value.front() == '-';
    if (negative || value.front() == '+') value.remove_prefix(1);
    // Unsigned, so that overflow wraps instead of being undefined: 4294967297 reads as 1.
    uint32_t magnitude = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

// ---- file access -----------------------------------------------------------------

struct FileContents {
    std::string bytes;
    std::optional<unsigned> mode;  // none when the file does not exist
};

// A missing file reads as empty and without permission bits.
ErrorOr<FileContents> ReadFile(const std::string& path) {
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before error, because status may set error for a missing file as well.
    if (status.type() == std::filesystem::file_type::not_found) return FileContents{};
    if (error) return error;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return LastErrnoError();
    FileContents contents{{std::istreambuf_iterator<char>(stream), {}},
                          static_cast<unsigned>(status.permissions()) & 07777};
    if (stream.bad()) return std::make_error_code(std::errc::io_error);
    return contents;
}

}  // namespace

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    const ErrorOr<FileContents> file = ReadFile(path);
    // A file that cannot be read gives the default; a missing one arrives as empty text and takes
    // the return below.
    if (!file) return defaultValue;
    const KeyPlace place = Find(file->bytes, section, key);
    if (!place.keyLine) return defaultValue;
    return ParseProfileInt(
        std::string_view(file->bytes)
            .substr(place.valueBegin, place.keyLine->contentEnd - place.valueBegin),
        defaultValue);
}

std::error_code WritePrivateProfileString(const std::string& section, const std::string& key,
                                          const std::string& value, const std::string& path) {
    const ErrorOr<FileContents> file = ReadFile(path);
    // Going on with empty text after a failed read would replace the other program's settings with
    // this one key.
    if (!file) return file.error();
    // The other program may read the file at any moment: it sees the old or the
    // new text, never half of it. An existing file keeps its permission bits.
    const std::string text = WithKeySet(file->bytes, section, key, value);
    return ReplaceFileAtomically(
        path,
        [&text](FILE* out) {
            const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
            return written ? std::error_code() : LastErrnoError();
        },
        file->mode ? std::optional<unsigned>(*file->mode) : std::nullopt);
}

}  // namespace platform
