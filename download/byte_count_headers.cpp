/*
 * Reads the numbers out of two length headers, both through one strict digit reader, and returns
 * nothing when the text breaks the form or a range contradicts itself.
 */
#include "download/byte_count_headers.h"

#include <limits>

namespace {

constexpr uint64_t kLargestCount = std::numeric_limits<int64_t>::max();

// The count text spells: digits only, none too many.
std::optional<uint64_t> ParseCount(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, so count can neither wrap nor pass the limit:
        // 922337203685477580 may still take a 7 but not an 8.
        if (count > (kLargestCount - digit) / 10) return std::nullopt;
        count = count * 10 + digit;
    }
    return count;
}

}  // namespace

std::optional<uint64_t> ParseContentLength(std::string_view text) {
    // Must come before ParseCount, which refuses an empty text: callers tell an absent header (0)
    // from a malformed one (nothing).
    if (text.empty()) return uint64_t{0};
    return ParseCount(text);
}

std::optional<ContentRange> ParseContentRange(std::string_view text) {
    constexpr std::string_view kUnit = "bytes ";
    if (!text.starts_with(kUnit)) return std::nullopt;
    text.remove_prefix(kUnit.size());
    const size_t dash = text.find('-');
    const size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = ParseCount(text.substr(0, dash));
    const auto last = ParseCount(text.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    const std::string_view total = text.substr(slash + 1);
    if (total == "*") return range;
    range.total = ParseCount(total);
    // last is inclusive, so "0-99/100" passes while "0-99/99" is refused.
    if (!range.total || *range.total <= *last) return std::nullopt;
    return range;
}
