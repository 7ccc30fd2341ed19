#include <sys/mman.h>

#include <utility>

#include "platform/zeroed_buffer.h"

namespace platform {
namespace {

constexpr size_t kHugePage = 2u << 20;

// mmap takes no empty mapping: an empty buffer still holds one byte.
size_t MappingSize(size_t size) { return size == 0 ? 1 : size; }

}  // namespace

ErrorOr<ZeroedBuffer> ZeroedBuffer::Allocate(size_t size) {
    void* block = mmap(nullptr, MappingSize(size), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return LastErrnoError();
    // Only a hint: without huge pages the block works the same, just more slowly.
    if (size >= kHugePage) madvise(block, size, MADV_HUGEPAGE);
    return ZeroedBuffer(static_cast<uint8_t*>(block), size);
}

void ZeroedBuffer::Release() {
    if (m_data) munmap(std::exchange(m_data, nullptr), MappingSize(m_size));
}

}  // namespace platform
