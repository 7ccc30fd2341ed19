/*
 * Reduces an item name to one comparable key, and tells which names Windows cannot keep. The key
 * is built by stripping the compressed suffix, splitting the rest at either separator and joining
 * the segments that remain, which on Windows are first trimmed and then folded to capitals.
 * Folding goes through the UTF-8 one sequence at a time and looks letters up in two constant
 * tables. The check for names splits the same way but only tests the segments. Nothing here reads
 * the disk or keeps state.
 */
#include "release/file_key.h"

#include <array>
#include <vector>

#include "release/file_suffixes.h"

namespace {

using platform::NameSystem;

// The views point into name, which must outlive them. Empty segments are kept for the caller to
// judge: "a//b" gives "a", "" and "b", and "a/" ends with an empty one.
std::vector<std::string_view> SegmentsOf(std::string_view name) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        segments.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

bool IsCurrentFolder(std::string_view segment) { return segment.empty() || segment == "."; }

// A segment of nothing but dots and spaces comes back empty, ".." included, so names with ".."
// segments have to be refused beforehand.
std::string_view WithoutTrailingDotsAndSpaces(std::string_view segment) {
    const size_t last = segment.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : segment.substr(0, last + 1);
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Small letters whose capital lies a fixed distance below them.
struct ShiftedLetters {
    char32_t first;
    char32_t last;
    char32_t distance;
};
constexpr std::array<ShiftedLetters, 12> kShiftedLetters = {{
    {0x00E0, 0x00F6, 0x20},  // à-ö
    {0x00F8, 0x00FE, 0x20},  // ø-þ
    {0x03AC, 0x03AC, 0x26},  // ά
    {0x03AD, 0x03AF, 0x25},  // έ-ί
    {0x03B1, 0x03C1, 0x20},  // α-ρ
    {0x03C2, 0x03C2, 0x1F},  // ς, whose capital is Σ
    {0x03C3, 0x03CB, 0x20},  // σ-ϋ
    {0x03CC, 0x03CC, 0x40},  // ό
    {0x03CD, 0x03CE, 0x3F},  // ύ-ώ
    {0x0430, 0x044F, 0x20},  // а-я
    {0x0450, 0x045F, 0x50},  // ѐ-џ
    {0xFF41, 0xFF5A, 0x20},  // ａ-ｚ
}};
// Runs of pairs in which each capital directly precedes its small letter.
struct PairedLetters {
    char32_t firstCapital;
    char32_t last;
};
// Parity is counted from each run's first capital, since capitals are even in some runs and odd in
// others. The code points between the runs, such as U+0138, do not pair this way and must stay
// outside.
constexpr std::array<PairedLetters, 5> kPairedLetters = {{
    {0x0100, 0x012F},  // Ā-į
    {0x0132, 0x0137},  // Ĳ-ķ
    {0x0139, 0x0148},  // Ĺ-ň
    {0x014A, 0x0177},  // Ŋ-ŷ
    {0x0179, 0x017E},  // Ź-ž
}};

// U+0101 lies 1 past its run's start, an odd distance, so it gives U+0100; U+0102 lies 2 past and
// is a capital itself. A letter in neither table comes back unchanged.
char32_t CapitalOf(char32_t c) {
    for (const ShiftedLetters& run : kShiftedLetters)
        if (c >= run.first && c <= run.last) return c - run.distance;
    for (const PairedLetters& run : kPairedLetters)
        if (c > run.firstCapital && c <= run.last && (c - run.firstCapital) % 2 == 1) return c - 1;
    return c;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Every letter the folding knows takes two or three bytes.
size_t FoldableSequenceLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Bytes below 0xC2 are ASCII, continuation bytes or leads that no valid sequence has; those
    // above 0xEF start four-byte sequences or nothing. The 0 returned tells FoldedCase to take a
    // single byte.
    if (lead < 0xC2 || lead > 0xEF) return 0;
    const size_t length = lead >= 0xE0 ? 3 : 2;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if (!IsContinuation(text[at + i])) return 0;
    return length;
}

char32_t DecodeSequence(std::string_view sequence) {
    // Where char is signed, the cast to char32_t extends the sign; the mask removes that along
    // with the continuation marker.
    const auto tail = [&](size_t i) { return static_cast<char32_t>(sequence[i]) & 0x3F; };
    const auto lead = static_cast<char32_t>(static_cast<unsigned char>(sequence[0]));
    if (sequence.size() == 2) return (lead & 0x1F) << 6 | tail(1);
    return (lead & 0x0F) << 12 | tail(1) << 6 | tail(2);
}

// Has no one-byte form, so c must be at least 0x80. The capitals in the tables start at U+00C0,
// which becomes C3 80.
void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
    } else {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    text += static_cast<char>(0x80 | (c & 0x3F));
}

// Anything the folding does not know, malformed bytes included, stays as it is.
std::string FoldedCase(std::string_view segment) {
    std::string folded;
    for (size_t at = 0; at < segment.size();) {
        const size_t length = FoldableSequenceLength(segment, at);
        if (length == 0) {
            // Changes only a to z, so a stray byte of a broken sequence passes through untouched.
            folded += AsciiUpper(segment[at++]);
            continue;
        }
        const std::string_view sequence = segment.substr(at, length);
        const char32_t letter = DecodeSequence(sequence);
        const char32_t capital = CapitalOf(letter);
        if (capital == letter)
            folded += sequence;
        else
            AppendUtf8(folded, capital);
        at += length;
    }
    return folded;
}

// Only text is folded: capitals must already be in capitals.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view capitals) {
    if (text.size() != capitals.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (AsciiUpper(text[i]) != capitals[i]) return false;
    return true;
}

// Windows takes such a segment for a device whatever follows its first dot, and
// whatever spaces precede that dot.
bool IsDeviceName(std::string_view segment) {
    std::string_view base = segment.substr(0, segment.find('.'));
    // For "NUL .txt" the base is "NUL " and then "NUL". When only spaces precede the dot,
    // find_last_not_of gives npos, and adding 1 wraps it to 0, which leaves an empty base.
    base = base.substr(0, base.find_last_not_of(' ') + 1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (EqualsIgnoringAsciiCase(base, device)) return true;
    // Exactly one digit from 1 to 9 counts, so "COM0" and "COM10" are ordinary names.
    if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
    const std::string_view port = base.substr(0, 3);
    return EqualsIgnoringAsciiCase(port, "COM") || EqualsIgnoringAsciiCase(port, "LPT");
}

bool CanWindowsHoldSegment(std::string_view segment) {
    // Comes before the trailing dot test, which would refuse both.
    if (segment == "." || segment == "..") return true;
    if (segment.ends_with('.') || segment.ends_with(' ')) return false;
    return !IsDeviceName(segment);
}

}  // namespace

// "./Data\maps.pak.zlib" gives "DATA/MAPS.PAK" on Windows and "Data/maps.pak" on Posix, where "\"
// separates as well.
std::string InstalledFileKey(std::string_view name, NameSystem system) {
    std::string key;
    for (std::string_view segment : SegmentsOf(InstalledNameOf(name))) {
        // Trimming comes before the test for empty segments, so that one such as "..." is dropped
        // too instead of leaving a doubled "/" in the key.
        if (system == NameSystem::Windows) segment = WithoutTrailingDotsAndSpaces(segment);
        if (IsCurrentFolder(segment)) continue;
        if (!key.empty()) key += '/';
        key += system == NameSystem::Windows ? FoldedCase(segment) : std::string(segment);
    }
    return key;
}

bool CanHoldName(std::string_view name, NameSystem system) {
    if (system == NameSystem::Posix) return true;
    for (std::string_view segment : SegmentsOf(name))
        if (!CanWindowsHoldSegment(segment)) return false;
    return true;
}
