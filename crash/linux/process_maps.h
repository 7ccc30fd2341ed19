#pragma once
// The process's memory map, read from /proc/self/maps at crash time into fixed
// scratch space. Async-signal-safe; one caller at a time, the thread that writes
// the dump.
#include <cstddef>
#include <cstdint>

namespace crash {

struct MappedRegion {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint64_t inode;
    bool readable;
    const char* path;  // into the map's text; not terminated
    uint32_t pathLength;
};

// Whether two regions map the same file.
bool SameMappedFile(const MappedRegion& a, const MappedRegion& b);

class ProcessMaps {
public:
    // Reads and parses the map; a map larger than the scratch space is cut short.
    void Load();

    const char* Text() const;
    std::size_t TextSize() const;
    std::size_t Count() const;
    const MappedRegion& operator[](std::size_t index) const;
    // The region holding `address`, or nullptr.
    const MappedRegion* Find(uint64_t address) const;
    // Whether size bytes from address lie in one readable region.
    bool IsReadable(uint64_t address, uint64_t size) const;
    // The stack range to keep for a thread whose stack pointer is `sp`: from just
    // below it (the red zone) up to at most `limit` bytes, within its mapping.
    bool StackRange(uint64_t sp, uint64_t limit, uint64_t* start, uint64_t* end) const;
};

}  // namespace crash
