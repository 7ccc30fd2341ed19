/*
 * Turns the text of the process's memory map into regions and, from those, the module list of a
 * minidump. Load must run first: it fills file-scope storage that Find, StackRange and
 * AppendModuleList then read. ProcessMaps has no fields of its own, so its objects share that
 * storage and a new Load replaces the regions for them all. AppendModuleList picks the regions
 * where an ELF image begins and reads each build id straight from the mapped memory, checking
 * addresses against the regions before it reads them.
 */
#include "app/minidump_modules.h"

#include <elf.h>

#include <cstring>

#include "platform/crash_process.h"

namespace {

constexpr std::size_t kMaxMapsText = 1024 * 1024;
constexpr std::size_t kMaxRegions = 8192;
constexpr std::size_t kMaxModules = 1024;
// A longer id is passed over in ReadBuildId, whose output buffer must hold this many bytes.
constexpr std::size_t kMaxBuildId = 64;

char g_mapsText[kMaxMapsText];
std::size_t g_mapsSize = 0;
MappedRegion g_regions[kMaxRegions];
std::size_t g_regionCount = 0;
// The records are gathered here so that AppendModuleList can write them in one piece; a signal
// handler cannot count on the heap for this.
minidump::Module g_modules[kMaxModules];

// Stops at the first character that is not a hex digit and leaves the cursor on it: "7f-" gives 7
// * 16 + 15 = 127 with the cursor at the dash. Without digits the result is 0 and the cursor stays
// put.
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

// Goes past the rest of the current field and the blanks after it, so the cursor ends on the next
// field or at the end of the line.
void SkipField(const char*& cursor, const char* end) {
    while (cursor < end && *cursor != ' ') {
        ++cursor;
    }
    SkipBlanks(cursor, end);
}

// One line: "start-end perms offset dev inode   path".
bool ParseLine(const char* cursor, const char* end, MappedRegion* region) {
    region->start = ParseHex(cursor, end);
    // The dash is consumed here, which puts the cursor on the first digit of the end address.
    if (cursor >= end || *cursor++ != '-') {
        return false;
    }
    region->end = ParseHex(cursor, end);
    SkipBlanks(cursor, end);
    region->readable = cursor < end && *cursor == 'r';
    SkipField(cursor, end);
    region->offset = ParseHex(cursor, end);
    SkipBlanks(cursor, end);
    // The device field is stepped over, not kept.
    SkipField(cursor, end);
    region->inode = ParseDecimal(cursor, end);
    SkipBlanks(cursor, end);
    // The rest of the line is the path, blanks inside it included. An anonymous mapping has none,
    // which gives length 0.
    region->path = cursor;
    region->pathLength = static_cast<uint32_t>(end - cursor);
    return region->end > region->start;
}

// The lengths are compared before memcmp, so it never reads past the shorter path.
bool SamePath(const MappedRegion& a, const MappedRegion& b) {
    return a.inode == b.inode && a.pathLength == b.pathLength &&
           memcmp(a.path, b.path, a.pathLength) == 0;
}

// The whole span must lie in one region; a span that runs on into the next one is refused even if
// that is readable too.
bool IsReadable(const ProcessMaps& maps, uint64_t address, uint64_t size) {
    const MappedRegion* region = maps.Find(address);
    return region != nullptr && region->readable && address + size <= region->end;
}

// The GNU build id from the ELF image mapped at `base`, read from memory: the
// PT_NOTE segments the loader mapped. Returns its length, 0 when there is none.
std::size_t ReadBuildId(const ProcessMaps& maps, uint64_t base, unsigned char* out) {
    // Each structure is checked against the map before it is touched, because reading an unmapped
    // address here would fault while a dump is being made.
    if (!IsReadable(maps, base, sizeof(Elf64_Ehdr))) {
        return 0;
    }
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_phentsize != sizeof(Elf64_Phdr) ||
        !IsReadable(maps, base + header->e_phoff, uint64_t{header->e_phnum} * sizeof(Elf64_Phdr))) {
        return 0;
    }
    const auto* segments = reinterpret_cast<const Elf64_Phdr*>(base + header->e_phoff);
    uint64_t bias = 0;
    bool loaded = false;
    for (unsigned i = 0; i < header->e_phnum && !loaded; ++i) {
        if (segments[i].p_type == PT_LOAD) {
            // The bias is what turns the file's virtual addresses into real ones. An image linked
            // at 0x400000 and mapped there with offset 0 gets bias 0; one linked at 0 gets its
            // base address.
            bias = base - (segments[i].p_vaddr - segments[i].p_offset);
            loaded = true;
        }
    }
    // Without a PT_LOAD segment there is no bias to work with, so the notes are not searched.
    for (unsigned i = 0; i < header->e_phnum && loaded; ++i) {
        const Elf64_Phdr& segment = segments[i];
        const uint64_t address = bias + segment.p_vaddr;
        if (segment.p_type != PT_NOTE || !IsReadable(maps, address, segment.p_filesz)) {
            continue;
        }
        const uint64_t align = segment.p_align == 8 ? 8 : 4;
        auto padded = [align](uint64_t size) { return (size + align - 1) & ~(align - 1); };
        // Walks the notes by their own sizes. With 4-byte alignment, a note with name size 4 and
        // description size 20 has its name at 12 and its description at 16, and the next note
        // starts at 36.
        for (uint64_t at = 0; at + sizeof(Elf64_Nhdr) <= segment.p_filesz;) {
            const auto* note = reinterpret_cast<const Elf64_Nhdr*>(address + at);
            const uint64_t name = at + sizeof(Elf64_Nhdr);
            const uint64_t description = name + padded(note->n_namesz);
            // A note that claims more than the segment holds ends the walk of this segment before
            // its name or description is read.
            if (description + note->n_descsz > segment.p_filesz) {
                break;
            }
            const char* noteName = reinterpret_cast<const char*>(address + name);
            // The name size of 4 counts the terminating zero of "GNU", which memcmp compares as
            // well.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                memcmp(noteName, "GNU", 4) == 0 && note->n_descsz <= kMaxBuildId) {
                memcpy(out, reinterpret_cast<const void*>(address + description), note->n_descsz);
                return note->n_descsz;
            }
            at = description + padded(note->n_descsz);
        }
    }
    return 0;
}

bool StartsWithElfMagic(const ProcessMaps& maps, uint64_t address) {
    if (!IsReadable(maps, address, SELFMAG)) {
        return false;
    }
    return memcmp(reinterpret_cast<const void*>(address), ELFMAG, SELFMAG) == 0;
}

}  // namespace

void ProcessMaps::Load() {
    g_mapsSize = platform::ReadProcSelfFile("maps", g_mapsText, sizeof g_mapsText);
    g_regionCount = 0;
    const char* cursor = g_mapsText;
    const char* end = g_mapsText + g_mapsSize;
    while (cursor < end && g_regionCount < kMaxRegions) {
        const char* lineEnd = static_cast<const char*>(memchr(cursor, '\n', end - cursor));
        // A last line without a newline was cut off, so it is dropped rather than parsed with half
        // a path.
        if (lineEnd == nullptr) {
            break;
        }
        // A line that fails to parse does not advance the count, so the next line reuses its slot.
        if (ParseLine(cursor, lineEnd, &g_regions[g_regionCount])) {
            ++g_regionCount;
        }
        cursor = lineEnd + 1;
    }
}

// No terminating zero is added to the text, so readers must go by TextSize().
const char* ProcessMaps::Text() const { return g_mapsText; }

std::size_t ProcessMaps::TextSize() const { return g_mapsSize; }

std::size_t ProcessMaps::Count() const { return g_regionCount; }

// The index is not checked; it must be below Count().
const MappedRegion& ProcessMaps::operator[](std::size_t index) const { return g_regions[index]; }

// The end address is exclusive: where one region ends at 0x2000 and the next starts there, 0x2000
// belongs to the second.
const MappedRegion* ProcessMaps::Find(uint64_t address) const {
    for (std::size_t i = 0; i < g_regionCount; ++i) {
        if (address >= g_regions[i].start && address < g_regions[i].end) {
            return &g_regions[i];
        }
    }
    return nullptr;
}

bool ProcessMaps::StackRange(uint64_t sp, uint64_t limit, uint64_t* start, uint64_t* end) const {
    // Leaves 128 bytes below the stack pointer and rounds down to 16: 0x1238 becomes 0x11b8, then
    // 0x11b0. The result is raised to the region's start if it falls below it, as it does in the
    // guard page case.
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

minidump::LocationDescriptor AppendModuleList(MinidumpFile& file, const ProcessMaps& maps) {
    uint32_t count = 0;
    for (std::size_t i = 0; i < maps.Count() && count < kMaxModules; ++i) {
        const MappedRegion& first = maps[i];
        // The length is tested before the first character is read, and memory is touched last.
        // Anonymous mappings and names such as "[stack]" drop out here, as do the later parts of
        // an image, which have a nonzero offset.
        if (first.offset != 0 || first.pathLength == 0 || first.path[0] != '/' ||
            !StartsWithElfMagic(maps, first.start)) {
            continue;
        }
        uint64_t end = first.end;
        // Extends the image over the directly following regions of the same file: 0x1000-0x2000
        // and 0x2000-0x5000 give a size of 0x4000. The first region with another path or inode
        // ends it.
        for (std::size_t next = i + 1; next < maps.Count() && SamePath(first, maps[next]); ++next) {
            end = maps[next].end;
        }
        minidump::Module& module = g_modules[count++];
        // Clears what an earlier dump left in this slot; without a build id, cvRecord stays empty.
        module = {};
        module.baseOfImage = first.start;
        module.sizeOfImage = static_cast<uint32_t>(end - first.start);
        module.moduleNameRva = file.AppendString(first.path, first.pathLength);

        struct {
            uint32_t signature;
            unsigned char buildId[kMaxBuildId];
        } codeView{minidump::kCodeViewElfBuildId, {}};
        const std::size_t idLength = ReadBuildId(maps, first.start, codeView.buildId);
        if (idLength > 0) {
            // Only the used part of the id is written: a 20-byte id makes a record of 4 + 20
            // bytes.
            module.cvRecord = file.Append(&codeView, sizeof codeView.signature + idLength);
        }
    }
    // The names and build id records are all out by now, so the count and the module records can
    // follow each other without a gap. The returned size covers both, while the position is that
    // of the count.
    const minidump::LocationDescriptor list = file.Append(&count, sizeof count);
    file.AppendMore(g_modules, count * sizeof(minidump::Module));
    return {static_cast<uint32_t>(sizeof count + count * sizeof(minidump::Module)), list.rva};
}
