/*
 * Cuts a text into lines and returns those after the heading as views into the caller's text,
 * which must outlive them.
 */
#include "tools/publish/headed_lines.h"

std::optional<std::vector<std::string_view>> HeadedLines(std::string_view text,
                                                         std::string_view heading) {
    std::vector<std::string_view> lines;
    bool headed = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (headed) {
            lines.push_back(line);
        } else if (line == heading) {
            headed = true;
        } else {
            return std::nullopt;
        }
    }
    // Only an empty text gets here without a heading. A heading alone gives an empty list instead.
    if (!headed) return std::nullopt;
    return lines;
}
