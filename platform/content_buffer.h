#pragma once
// Memory for the whole content of one file, which may run to hundreds of
// megabytes and is written once, front to back.
#include <cstddef>
#include <cstdint>

#include "platform/error_or.h"

namespace platform {

// Taken straight from the kernel, in large pages where the system offers them: a
// buffer touched for the first time page by page otherwise costs one fault per
// 4 KiB, which on virtual machines takes longer than inflating the data. Pages
// that are never written are never committed, so a size that is only an upper
// bound costs nothing beyond address space. Used on the caller's thread; no call
// blocks beyond the memory request.
class ContentBuffer {
public:
    // ENOMEM when the memory cannot be had.
    static ErrorOr<ContentBuffer> Allocate(size_t size);

    ContentBuffer(ContentBuffer&& other) noexcept;
    ContentBuffer& operator=(ContentBuffer&& other) noexcept;
    ContentBuffer(const ContentBuffer&) = delete;
    ContentBuffer& operator=(const ContentBuffer&) = delete;
    ~ContentBuffer();

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    ContentBuffer(void* mapping, size_t mappingSize, uint8_t* data, size_t size);

    void* m_mapping = nullptr;
    size_t m_mappingSize = 0;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace platform
