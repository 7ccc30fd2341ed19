#pragma once
// A zero-filled block of memory for a whole download body. Its pages come from the
// system only as they are first written, in huge pages where the system offers
// them: first touches of fresh memory, not copies, are what a large body costs most.
// Used by one thread at a time; no call blocks beyond the memory request.
#include <cstddef>
#include <cstdint>

#include "platform/error_or.h"

namespace platform {

class ZeroedBuffer {
public:
    // ENOMEM when the memory cannot be had.
    static ErrorOr<ZeroedBuffer> Allocate(size_t size);
    ~ZeroedBuffer();
    ZeroedBuffer(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer& operator=(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    ZeroedBuffer(uint8_t* data, size_t size);
    void Release();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace platform
