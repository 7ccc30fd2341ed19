/*
 * Walks the parsed memory map and treats a region as the start of a module when it maps an
 * absolute path at file offset 0 and begins with the ELF magic. Names and build id records are
 * appended before the list, because the module records store their positions. The records gather
 * in one static array, so calls must not overlap.
 */
#include "crash/linux/minidump_modules.h"

#include "crash/linux/elf_image.h"

namespace {

constexpr std::size_t kMaxModules = 1024;

minidump::Module g_modules[kMaxModules];

}  // namespace

minidump::LocationDescriptor AppendModuleList(MinidumpFile& file,
                                              const crash::ProcessMaps& maps) {
    uint32_t count = 0;
    for (std::size_t i = 0; i < maps.Count() && count < kMaxModules; ++i) {
        const crash::MappedRegion& first = maps[i];
        if (first.offset != 0 || first.pathLength == 0 || first.path[0] != '/' ||
            !crash::StartsWithElfMagic(maps, first.start)) {
            continue;
        }
        uint64_t end = first.end;
        // Later regions of the same file extend the module: 0x1000-0x2000 followed by
        // 0x2000-0x5000 gives a size of 0x4000.
        for (std::size_t next = i + 1;
             next < maps.Count() && crash::SameMappedFile(first, maps[next]); ++next) {
            end = maps[next].end;
        }
        minidump::Module& module = g_modules[count++];
        module = {};
        module.baseOfImage = first.start;
        module.sizeOfImage = static_cast<uint32_t>(end - first.start);
        module.moduleNameRva = file.AppendString(first.path, first.pathLength);

        struct {
            uint32_t signature;
            unsigned char buildId[crash::kMaxBuildId];
        } codeView{minidump::kCodeViewElfBuildId, {}};
        const std::size_t idLength = crash::ReadElfBuildId(maps, first.start, codeView.buildId);
        if (idLength > 0) {
            // Only the used part of the id is written, so a 20-byte id makes a 24-byte record;
            // without an id cvRecord stays zero.
            module.cvRecord = file.Append(&codeView, sizeof codeView.signature + idLength);
        }
    }
    const minidump::LocationDescriptor list = file.Append(&count, sizeof count);
    file.AppendMore(g_modules, count * sizeof(minidump::Module));
    return {static_cast<uint32_t>(sizeof count + count * sizeof(minidump::Module)), list.rva};
}
