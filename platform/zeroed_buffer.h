#pragma once
// A zero-filled block of memory for a whole download body. Its pages come from the
// system only as they are first written, in huge pages where the system offers
// them: first touches of fresh memory, not copies, are what a large body costs most.
#include <cstddef>
#include <cstdint>

namespace platform {

class ZeroedBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedBuffer(size_t size);
    ~ZeroedBuffer();
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace platform
