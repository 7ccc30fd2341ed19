#pragma once
// The process's memory map, read from /proc/self/maps at dump time, and the
// module list built from it: every mapped ELF file with its build id.
#include <cstddef>
#include <cstdint>

#include "app/minidump_file.h"

struct MappedRegion {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint64_t inode;
    bool readable;
    const char* path;  // into the map's text; not terminated
    uint32_t pathLength;
};

// Async-signal-safe; one caller at a time. Reads and parses the map into fixed
// scratch space; a map larger than that space is cut short.
class ProcessMaps {
public:
    void Load();

    const char* Text() const;
    std::size_t TextSize() const;
    std::size_t Count() const;
    const MappedRegion& operator[](std::size_t index) const;
    // The region holding `address`, or nullptr.
    const MappedRegion* Find(uint64_t address) const;
    // The stack range to keep for a thread whose stack pointer is `sp`: from just
    // below it (the red zone) up to at most `limit` bytes, within its mapping.
    bool StackRange(uint64_t sp, uint64_t limit, uint64_t* start, uint64_t* end) const;
};

// Appends the module names, CodeView records and the module list stream.
minidump::LocationDescriptor AppendModuleList(MinidumpFile& file, const ProcessMaps& maps);
