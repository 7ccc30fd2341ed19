/*
 * Builds one text line per event and appends it to the log beside the program. Write supplies the
 * time and process id, and Line joins the fields, sending each value through NeedsQuotes and,
 * where needed, Quoted, so that a value cannot break the line or pass for another field. Line does
 * not shorten addresses: a caller has to pass them through AddressForLog or OriginForLog first.
 */
#include "session/support_log.h"

#include <cstdio>

#include "platform/rotating_log.h"
#include "platform/run_environment.h"

namespace {

bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return true;
    for (const char c : value) {
        // Where char is signed, a UTF-8 byte from 0x80 up is negative and would pass for a control
        // character; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ' ' || c == '"' || c == '\\' || c == '=')
            return true;
    }
    return false;
}

std::string Quoted(std::string_view value) {
    std::string text = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    // Room for a backslash, x, two hex digits and the terminating zero: byte 0x1B
                    // becomes \x1B.
                    char escape[5];
                    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                    text += escape;
                } else {
                    text += c;
                }
        }
    }
    return text + '"';
}

std::string TimeStamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Cut to milliseconds first, so that the date and the clock come from the same value and the
    // part below a second stays within 0 to 999.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss clock{milliseconds - day};
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

// Where the host part of an address begins, after its scheme's "//".
size_t AuthorityStart(std::string_view url) {
    const size_t scheme = url.find("://");
    // Past the scheme's own slashes, so that a later search for "/" finds the path. Without a
    // scheme the host begins at 0.
    return scheme == std::string_view::npos ? 0 : scheme + 3;
}

}  // namespace

SupportLog::SupportLog(const std::string& folder) : m_path(folder + std::string(kSupportLogName)) {}

void SupportLog::Write(std::string_view event, const std::vector<Field>& fields) const {
    platform::AppendToRotatingLog(
        m_path, Line(std::chrono::system_clock::now(), platform::ProcessId(), event, fields),
        kRotateAt);
}

std::string SupportLog::Line(std::chrono::system_clock::time_point time, uint32_t processId,
                             std::string_view event, const std::vector<Field>& fields) {
    std::string line = TimeStamp(time) + " [" + std::to_string(processId) + "] ";
    line += event;
    for (const Field& field : fields) {
        line += ' ';
        // Keys and the event's name are written as they are, so they must be plain words without
        // blanks or equals signs.
        line += field.key;
        line += '=';
        line += NeedsQuotes(field.value) ? Quoted(field.value) : field.value;
    }
    return line + '\n';
}

std::string AddressForLog(std::string_view url) {
    // The query and fragment go first, so that a "/" or "@" in them cannot mislead the searches
    // below.
    std::string text(url.substr(0, url.find_first_of("?#")));
    const size_t start = AuthorityStart(text);
    const size_t end = text.find('/', start);
    const size_t at = text.rfind('@', end == std::string::npos ? text.size() : end);
    if (at != std::string::npos && at >= start) text.erase(start, at + 1 - start);
    return text;
}

std::string OriginForLog(std::string_view url) {
    std::string text = AddressForLog(url);
    const size_t end = text.find('/', AuthorityStart(text));
    return end == std::string::npos ? text : text.substr(0, end);
}
