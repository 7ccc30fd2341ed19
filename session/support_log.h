#pragma once
// The log a run leaves beside the program for support to read: "veltrin.log",
// one line per event, appended by every run, and by an updater that finds the
// folder taken by another. Past kRotateAt bytes it becomes "veltrin.log.1" and
// a new one starts, so the two never hold more than twice that. Two updaters
// appending at once never mix their lines (see platform/rotating_log.h).
//
// A line is a time stamp (UTC, to the millisecond), the process's id in
// brackets, the event's name, then its fields as key=value:
//   2024-05-24T09:12:01.123Z [4242] file name="data/地图 1.pak" bytes=33554432
// A value holding a space, a quote, a backslash, an equals sign or a control
// character, or none at all, is quoted, with \" \\ \n \r \t and \xNN inside;
// other bytes, UTF-8 included, stay as they are.
//
// Any thread; a write blocks until the file system has answered.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "release/bookkeeping_files.h"

class SupportLog {
public:
    static constexpr uint64_t kRotateAt = uint64_t{1} << 20;

    struct Field {
        std::string_view key;
        std::string value;
    };

    // folder ends in "/": the log is kSupportLogName there.
    explicit SupportLog(const std::string& folder);

    // Appends one line. A log that cannot be written is passed over: nothing a
    // run does depends on it.
    void Write(std::string_view event, const std::vector<Field>& fields) const;

    // The line Write appends at time for process processId.
    static std::string Line(std::chrono::system_clock::time_point time, uint32_t processId,
                            std::string_view event, const std::vector<Field>& fields);

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// An address as the log may show it: without the user name and password it may
// carry, nor its query, which may hold a token.
std::string AddressForLog(std::string_view url);
// The same cut to its scheme, host and port.
std::string OriginForLog(std::string_view url);
