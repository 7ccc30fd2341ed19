/*
 * Gathers a body in a memory block or a temporary file, chosen once by whether the length is
 * known. Append adds to that store, Restart readies it for another attempt, and Take, called last,
 * yields a memory buffer in both cases.
 */
#include "download/download_body.h"

#include <cstring>
#include <utility>

namespace {

constexpr size_t kZeroTail = 8;
constexpr char kTempFilePrefix[] = "foo";

}  // namespace

platform::ErrorOr<BodyBuffer> BodyBuffer::Allocate(size_t size) {
    // Append stops at size, so the extra bytes keep the zeros the block came with.
    platform::ErrorOr<platform::ZeroedBuffer> block =
        platform::ZeroedBuffer::Allocate(size + kZeroTail);
    if (!block) return block.error();
    return BodyBuffer(std::move(*block), size);
}

BodyBuffer::BodyBuffer(platform::ZeroedBuffer block, size_t size)
    : m_block(std::move(block)), m_size(size) {}

platform::ErrorOr<DownloadBody> DownloadBody::Create(size_t length) {
    if (length != 0) {
        platform::ErrorOr<BodyBuffer> buffer = BodyBuffer::Allocate(length);
        if (!buffer) return buffer.error();
        return DownloadBody(length, std::move(*buffer));
    }
    platform::ErrorOr<platform::TempFile> file = platform::TempFile::Create(kTempFilePrefix);
    if (!file) return file.error();
    return DownloadBody(0, std::move(*file));
}

DownloadBody::DownloadBody(size_t length, std::variant<BodyBuffer, platform::TempFile> store)
    : m_length(length), m_store(std::move(store)) {}

std::error_code DownloadBody::Append(const uint8_t* data, size_t size) {
    if (auto* file = std::get_if<platform::TempFile>(&m_store)) return file->Append(data, size);
    // m_filled never exceeds m_length, so the subtraction cannot wrap, as m_filled + size could.
    // With 90 of 100 bytes filled, 10 more fit and 11 are refused whole.
    if (size > m_length - m_filled) return std::make_error_code(std::errc::file_too_large);
    std::memcpy(std::get<BodyBuffer>(m_store).Data() + m_filled, data, size);
    m_filled += size;
    return {};
}

std::error_code DownloadBody::Restart() {
    // Enough for the memory buffer: the next attempt overwrites the old bytes from the start.
    m_filled = 0;
    if (!std::holds_alternative<platform::TempFile>(m_store)) return {};
    platform::ErrorOr<platform::TempFile> file = platform::TempFile::Create(kTempFilePrefix);
    if (!file) return file.error();
    m_store = std::move(*file);
    return {};
}

platform::ErrorOr<BodyBuffer> DownloadBody::Take() {
    // Moves the buffer out, so Take works once. Its size is the announced length, whatever
    // m_filled says: the caller must have seen the body whole.
    if (auto* buffer = std::get_if<BodyBuffer>(&m_store)) return std::move(*buffer);
    const auto& file = std::get<platform::TempFile>(m_store);
    const auto size = static_cast<size_t>(file.Size());
    platform::ErrorOr<BodyBuffer> body = BodyBuffer::Allocate(size);
    if (!body) return body.error();
    if (const std::error_code error = file.ReadBack(body->Data(), size)) return error;
    return body;
}
