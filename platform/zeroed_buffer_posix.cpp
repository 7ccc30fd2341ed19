#include "platform/zeroed_buffer.h"

#include <sys/mman.h>

#include <new>

namespace platform {
namespace {

constexpr size_t kHugePage = 2u << 20;

}  // namespace

ZeroedBuffer::ZeroedBuffer(size_t size) : m_size(size) {
    void* block = mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: without huge pages the block works the same, just more slowly.
    if (size >= kHugePage) madvise(block, size, MADV_HUGEPAGE);
    m_data = static_cast<uint8_t*>(block);
}

ZeroedBuffer::~ZeroedBuffer() { munmap(m_data, m_size == 0 ? 1 : m_size); }

}  // namespace platform
