#pragma once
// Where a download's body gathers when its owner gave it no sink, across the
// attempts of one download: a buffer of the announced length, or a temporary file
// (prefix "foo") while the length is unknown. Worker thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <system_error>
#include <variant>

#include "download/body_sink.h"
#include "platform/error_or.h"
#include "platform/temp_file.h"
#include "platform/zeroed_buffer.h"

// The body as the owner receives it: size bytes followed by 8 zero bytes, so
// text readers may take it as a terminated string.
class BodyBuffer {
public:
    static platform::ErrorOr<BodyBuffer> Allocate(size_t size);

    uint8_t* Data() const { return m_block.Data(); }
    int64_t Size() const { return static_cast<int64_t>(m_size); }

private:
    BodyBuffer(platform::ZeroedBuffer block, size_t size);

    platform::ZeroedBuffer m_block;
    size_t m_size;
};

class DownloadBody : public BodySink {
public:
    // length 0: unknown, gathered in a temporary file.
    static platform::ErrorOr<DownloadBody> Create(size_t length);

    // More than the announced length is refused.
    std::error_code Append(const uint8_t* data, size_t size) override;
    std::error_code Restart() override;
    // A body in memory is whole as it stands.
    void Finish() override {}
    // The gathered body in the form the owner receives.
    platform::ErrorOr<BodyBuffer> Take();

private:
    DownloadBody(size_t length, std::variant<BodyBuffer, platform::TempFile> store);

    size_t m_length;
    size_t m_filled = 0;
    std::variant<BodyBuffer, platform::TempFile> m_store;
};
