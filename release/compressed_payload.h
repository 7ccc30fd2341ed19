#pragma once
// Compressed payloads: a 4-byte little-endian length, then one zlib stream.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Inflates a payload as its bytes arrive, in pieces of any size, and hands the
// content on in pieces as it comes out; memory stays the same whatever the
// payload's size. A payload is whole when its stream ends, having given at most
// the declared length; bytes after the stream's end are ignored. One thread at a
// time; no call blocks beyond the content's receiver.
class PayloadInflater {
public:
    // Takes each piece of content in order; false stops the inflation.
    using ContentReceiver = std::function<bool(const uint8_t* data, size_t size)>;

    explicit PayloadInflater(ContentReceiver receiver);
    ~PayloadInflater();
    // zlib's stream state points back at the stream it belongs to.
    PayloadInflater(const PayloadInflater&) = delete;
    PayloadInflater& operator=(const PayloadInflater&) = delete;

    // The next bytes of the payload. False once it is damaged (a broken stream,
    // content beyond the declared length) or the receiver refused; everything
    // added afterwards is ignored.
    bool Add(const uint8_t* data, size_t size);
    // True when everything added makes a whole payload, all of whose content the
    // receiver took.
    bool Finish();
    // Forgets everything added: the payload starts again from its first byte.
    void Restart();

private:
    bool Fail();
    bool HandOn();

    ContentReceiver m_receiver;
    z_stream m_stream{};
    uint8_t m_header[4] = {};
    size_t m_headerFilled = 0;
    uint64_t m_declared = 0;
    uint64_t m_inflated = 0;
    bool m_ended = false;
    bool m_failed = false;
    // Content is handed on in large pieces: every piece costs the receiver a write.
    std::unique_ptr<uint8_t[]> m_content;
    size_t m_contentFilled = 0;
};

// The content of a whole payload held in memory; nothing when it is damaged.
std::optional<std::string> InflatePayload(const uint8_t* data, size_t length);

// The payload that carries content, compressed at zlib's level (0 to 9). Throws
// std::length_error for content of 4 GiB or more, which the header cannot declare,
// and std::invalid_argument for a level zlib does not know.
std::string EncodePayload(std::string_view content, int level = 6);
