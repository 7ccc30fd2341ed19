/*
 * Backs a buffer with one private anonymous mapping. Allocate may ask for more than the caller
 * wants so that the data can start on a 2 MiB boundary, so the object keeps two pairs of address
 * and size: the mapping, which munmap needs, and the usable part inside it. Moves hand over both
 * and empty the source, so each mapping is unmapped once.
 */
#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "platform/content_buffer.h"

namespace platform {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

}  // namespace

ErrorOr<ContentBuffer> ContentBuffer::Allocate(size_t size) {
    // Large pages need a start on a large-page boundary: ask for one page more
    // than needed and begin at the first boundary inside.
    size_t slack = size >= kLargePage ? kLargePage : 0;
    // Keeps size + slack from wrapping round to a tiny mapping.
    if (size > SIZE_MAX - slack) return std::errc::not_enough_memory;
    // mmap refuses a zero length, so an empty buffer still maps one byte.
    size_t mappingSize = size + slack == 0 ? 1 : size + slack;
    void* mapping =
        ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return LastErrnoError();
    uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    if (slack != 0) {
        // Rounds up to a multiple of 2 MiB: a mapping at 0x7f0000123000 puts the data at
        // 0x7f0000200000. Less than the slack is skipped, so size bytes still fit.
        start = (start + kLargePage - 1) & ~(kLargePage - 1);
        // Only a hint: where large pages are switched off, ordinary ones serve.
        ::madvise(reinterpret_cast<void*>(start), size & ~(kLargePage - 1), MADV_HUGEPAGE);
    }
    return ContentBuffer(mapping, mappingSize, reinterpret_cast<uint8_t*>(start), size);
}

ContentBuffer::ContentBuffer(void* mapping, size_t mappingSize, uint8_t* data, size_t size)
    : m_mapping(mapping), m_mappingSize(mappingSize), m_data(data), m_size(size) {}

ContentBuffer::ContentBuffer(ContentBuffer&& other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappingSize(std::exchange(other.m_mappingSize, 0)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)) {}

ContentBuffer& ContentBuffer::operator=(ContentBuffer&& other) noexcept {
    if (this != &other) {
        if (m_mapping) ::munmap(m_mapping, m_mappingSize);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ContentBuffer::~ContentBuffer() {
    if (m_mapping) ::munmap(m_mapping, m_mappingSize);
}

}  // namespace platform
