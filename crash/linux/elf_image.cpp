/*
 * Extracts an ELF image's build id by walking its program headers and notes where they lie in
 * memory. ReadElfBuildId checks the file header, then the program header table, then each note
 * segment against the memory maps before it reads them, as a stray read here would fault during
 * crash handling. The caller must pass maps that still describe the process.
 */
#include <elf.h>

#include <cstring>

#include "crash/linux/elf_image.h"

namespace crash {

// The GNU build id from the ELF image mapped at `base`, read from memory: the
// PT_NOTE segments the loader mapped. Returns its length, 0 when there is none.
std::size_t ReadElfBuildId(const ProcessMaps& maps, uint64_t base, unsigned char* out) {
    if (!maps.IsReadable(base, sizeof(Elf64_Ehdr))) {
        return 0;
    }
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_phentsize != sizeof(Elf64_Phdr) ||
        !maps.IsReadable(base + header->e_phoff, uint64_t{header->e_phnum} * sizeof(Elf64_Phdr))) {
        return 0;
    }
    const auto* segments = reinterpret_cast<const Elf64_Phdr*>(base + header->e_phoff);
    uint64_t bias = 0;
    bool loaded = false;
    for (unsigned i = 0; i < header->e_phnum && !loaded; ++i) {
        if (segments[i].p_type == PT_LOAD) {
            // The first PT_LOAD gives the distance between the addresses in the headers and those
            // in memory. An image linked at 0x400000 with offset 0 and mapped there has a bias of
            // 0; one linked at 0 has its base as the bias. With no PT_LOAD the note loop is never
            // entered.
            bias = base - (segments[i].p_vaddr - segments[i].p_offset);
            loaded = true;
        }
    }
    for (unsigned i = 0; i < header->e_phnum && loaded; ++i) {
        const Elf64_Phdr& segment = segments[i];
        const uint64_t address = bias + segment.p_vaddr;
        if (segment.p_type != PT_NOTE || !maps.IsReadable(address, segment.p_filesz)) {
            continue;
        }
        const uint64_t align = segment.p_align == 8 ? 8 : 4;
        // Rounds up to the note alignment: with 4, a size of 5 becomes 8 and 20 stays 20. The mask
        // works only for powers of two, hence the restriction to 4 or 8 above.
        auto padded = [align](uint64_t size) { return (size + align - 1) & ~(align - 1); };
        for (uint64_t at = 0; at + sizeof(Elf64_Nhdr) <= segment.p_filesz;) {
            const auto* note = reinterpret_cast<const Elf64_Nhdr*>(address + at);
            const uint64_t name = at + sizeof(Elf64_Nhdr);
            // The note's sizes are 32-bit and the sums 64-bit, so a corrupt size cannot wrap
            // around and slip past the bounds check below.
            const uint64_t description = name + padded(note->n_namesz);
            if (description + note->n_descsz > segment.p_filesz) {
                break;
            }
            const char* noteName = reinterpret_cast<const char*>(address + name);
            // The name's length of 4 includes its terminator, which memcmp compares too. An id too
            // long for `out` is passed over, not cut short.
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
    if (!maps.IsReadable(address, SELFMAG)) {
        return false;
    }
    return memcmp(reinterpret_cast<const void*>(address), ELFMAG, SELFMAG) == 0;
}

}  // namespace crash
