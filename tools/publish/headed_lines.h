#pragma once
// The publisher's own small records (the journal, the kept releases) are text:
// a heading line naming the record and its version, then one entry a line. Each
// is written whole and renamed into place, so a missing heading or a last line
// without its end can only be damage.
#include <optional>
#include <string_view>
#include <vector>

// The lines after heading, without their ends; nothing when text does not start
// with heading's line or a line lacks its end.
std::optional<std::vector<std::string_view>> HeadedLines(std::string_view text,
                                                         std::string_view heading);
