/*
 * Moves a memory block between buffers so that one owner at a time releases it.
 */
#include "platform/zeroed_buffer.h"

#include <utility>

namespace platform {

ZeroedBuffer::ZeroedBuffer(uint8_t* data, size_t size) : m_data(data), m_size(size) {}

ZeroedBuffer::ZeroedBuffer(ZeroedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

ZeroedBuffer& ZeroedBuffer::operator=(ZeroedBuffer&& other) noexcept {
    if (this != &other) {
        // Release may need the old size to unmap the old block, so it runs before m_size is
        // replaced.
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ZeroedBuffer::~ZeroedBuffer() { Release(); }

}  // namespace platform
