/*
 * Turns the text of /proc/self/maps into an array of regions and answers address lookups from it.
 * Load reads the text into a static buffer and parses it line by line; the other methods only read
 * the result, so Load has to run first. The text and regions are file-level state shared by every
 * ProcessMaps object, and a region's path points into the text. Another Load therefore overwrites
 * what earlier references and paths refer to.
 */
#include <cstring>

#include "crash/linux/process_access.h"
#include "crash/linux/process_maps.h"

namespace crash {
namespace {

constexpr std::size_t kMaxMapsText = 1024 * 1024;
constexpr std::size_t kMaxRegions = 8192;

char g_mapsText[kMaxMapsText];
std::size_t g_mapsSize = 0;
MappedRegion g_regions[kMaxRegions];
std::size_t g_regionCount = 0;

// Stops at the first character that is not a hex digit and leaves the cursor there for the caller
// to check. With no digit at all it returns 0 and the cursor does not move.
uint64_t ParseHex(const char*& cursor, const char* end) {
    uint64_t value = 0;
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

uint64_t ParseDecimal(const char*& cursor, const char* end) {
    uint64_t value = 0;
    for (; cursor < end && *cursor >= '0' && *cursor <= '9'; ++cursor) {
        value = value * 10 + static_cast<uint64_t>(*cursor - '0');
    }
    return value;
}

void SkipBlanks(const char*& cursor, const char* end) {
    while (cursor < end && *cursor == ' ') {
        ++cursor;
    }
}

void SkipField(const char*& cursor, const char* end) {
    while (cursor < end && *cursor != ' ') {
        ++cursor;
    }
    SkipBlanks(cursor, end);
}

// One line: "start-end perms offset dev inode   path".
bool ParseLine(const char* cursor, const char* end, MappedRegion* region) {
    // For "7f10a000-7f10c000 r--p 00002000 08:01 1234   /usr/lib/x.so" this yields start
    // 0x7f10a000, end 0x7f10c000, readable, offset 0x2000 and inode 1234. The path is the rest of
    // the line, so spaces in it survive; an anonymous mapping gets length 0.
    region->start = ParseHex(cursor, end);
    if (cursor >= end || *cursor++ != '-') {
        return false;
    }
    region->end = ParseHex(cursor, end);
    SkipBlanks(cursor, end);
    region->readable = cursor < end && *cursor == 'r';
    SkipField(cursor, end);
    region->offset = ParseHex(cursor, end);
    SkipBlanks(cursor, end);
    SkipField(cursor, end);
    region->inode = ParseDecimal(cursor, end);
    SkipBlanks(cursor, end);
    region->path = cursor;
    region->pathLength = static_cast<uint32_t>(end - cursor);
    return region->end > region->start;
}

}  // namespace

// Lengths are compared before the bytes, which keeps memcmp inside both paths. Two anonymous
// regions also compare equal, so a caller interested in files must check for a path first, as
// AppendModuleList does.
bool SameMappedFile(const MappedRegion& a, const MappedRegion& b) {
    return a.inode == b.inode && a.pathLength == b.pathLength &&
           memcmp(a.path, b.path, a.pathLength) == 0;
}

void ProcessMaps::Load() {
    g_mapsSize = crash::ReadProcSelfFile("maps", g_mapsText, sizeof g_mapsText);
    g_regionCount = 0;
    const char* cursor = g_mapsText;
    const char* end = g_mapsText + g_mapsSize;
    while (cursor < end && g_regionCount < kMaxRegions) {
        const char* lineEnd = static_cast<const char*>(memchr(cursor, '\n', end - cursor));
        // A last line without its newline was cut off by the buffer's end and is dropped, since
        // its fields may be incomplete.
        if (lineEnd == nullptr) {
            break;
        }
        // A rejected line leaves the count alone, so the next line overwrites its half-filled
        // entry.
        if (ParseLine(cursor, lineEnd, &g_regions[g_regionCount])) {
            ++g_regionCount;
        }
        cursor = lineEnd + 1;
    }
}

const char* ProcessMaps::Text() const { return g_mapsText; }

std::size_t ProcessMaps::TextSize() const { return g_mapsSize; }

std::size_t ProcessMaps::Count() const { return g_regionCount; }

const MappedRegion& ProcessMaps::operator[](std::size_t index) const { return g_regions[index]; }

const MappedRegion* ProcessMaps::Find(uint64_t address) const {
    for (std::size_t i = 0; i < g_regionCount; ++i) {
        if (address >= g_regions[i].start && address < g_regions[i].end) {
            return &g_regions[i];
        }
    }
    return nullptr;
}

// The stack grows down, so cutting at `limit` bytes above the start keeps the innermost frames. On
// false, the outputs are left untouched.
bool ProcessMaps::StackRange(uint64_t sp, uint64_t limit, uint64_t* start, uint64_t* end) const {
    // For sp 0x7ffc1238, subtracting 128 gives 0x7ffc11b8, and rounding down to 16 bytes gives
    // 0x7ffc11b0.
    const uint64_t low = (sp - 128) & ~uint64_t{15};
    const MappedRegion* region = Find(sp);
    if (region == nullptr || !region->readable) {
        // A thread that overflowed its stack has its stack pointer in the guard
        // page; its frames lie in the mapping just above.
        region = Find(sp + 4096);
        if (region == nullptr || !region->readable) {
            return false;
        }
    }
    *start = low > region->start ? low : region->start;
    *end = region->end - *start > limit ? *start + limit : region->end;
    return true;
}

bool ProcessMaps::IsReadable(uint64_t address, uint64_t size) const {
    const MappedRegion* region = Find(address);
    return region != nullptr && region->readable && address + size <= region->end;
}

}  // namespace crash
