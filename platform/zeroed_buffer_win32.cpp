#include "platform/win32/windows_api.h"

#include <utility>

#include "platform/win32/win32_error.h"
#include "platform/zeroed_buffer.h"

namespace platform {

ErrorOr<ZeroedBuffer> ZeroedBuffer::Allocate(size_t size) {
    // Committed pages are zero-filled by the system on their first touch. An
    // empty buffer still holds one byte, as no empty block can be had.
    void* block =
        ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) return LastWin32Error();
    return ZeroedBuffer(static_cast<uint8_t*>(block), size);
}

void ZeroedBuffer::Release() {
    if (m_data) ::VirtualFree(std::exchange(m_data, nullptr), 0, MEM_RELEASE);
    m_size = 0;
}

}  // namespace platform
