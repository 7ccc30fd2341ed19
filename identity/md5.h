#pragma once
// MD5 message digest (RFC 1321). The statistics server keys its records on an
// MD5 digest, so the exact algorithm is part of what we send, not a choice of
// hash; nothing here is meant for security.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class CMd5 {
public:
    using Digest = std::array<uint8_t, 16>;

    CMd5();

    void Update(const uint8_t* data, size_t length);
    void Update(std::string_view bytes);
    // Ends the message; the object is spent afterwards.
    Digest Finish();

    static Digest Of(std::string_view bytes);

private:
    void Transform(const uint8_t* block);

    std::array<uint32_t, 4> m_state;
    uint64_t m_bitCount = 0;
    std::array<uint8_t, 64> m_buffer{};
};
