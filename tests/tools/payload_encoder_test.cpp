/*
 * Checks the encoder that turns a file's content into a compressed payload by running its output
 * back through the inflater from the release code. Encode drives one PayloadEncoder through its
 * whole life: Add for each piece, then Finish, with the sink callback gathering the output. The
 * other tests look at the length header, at a declared length that does not match the content and
 * at a compression level out of range.
 */
#include "tools/publish/payload_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "release/compressed_payload.h"

namespace {

std::string RandomBytes(size_t length) {
    // The fixed seed gives the same bytes on every call, so a failure can be repeated.
    std::mt19937 generator(7);
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

std::string Repeated(const std::string& piece, size_t length) {
    std::string text;
    while (text.size() < length) text += piece;
    // Whole pieces can overshoot: 17 characters repeated up to 100000 reach 100011 before this
    // cut. An empty piece would keep the loop running for any length above 0.
    text.resize(length);
    return text;
}

// Feeds content in pieces of pieceLength, as the publisher reads a file.
std::string Encode(const std::string& content, size_t pieceLength) {
    std::string payload;
    // The sink writes into payload by reference, so payload is declared before the encoder and
    // outlives it.
    PayloadEncoder encoder(static_cast<uint32_t>(content.size()), 6,
                           [&](const char* data, size_t length) { payload.append(data, length); });
    for (size_t at = 0; at < content.size(); at += pieceLength)
        encoder.Add(content.data() + at, std::min(pieceLength, content.size() - at));
    encoder.Finish();
    EXPECT_EQ(encoder.PayloadSize(), payload.size());
    return payload;
}

struct RoundTripCase {
    const char* label;
    std::string content;
    size_t pieceLength;
};

TEST(PayloadEncoder, WritesPayloadsThatTheUpdaterInflatesToTheContent) {
    const RoundTripCase cases[] = {
        {"empty", "", 1},
        {"one byte", "x", 1},
        {"text in one piece", Repeated("Quillo game data\n", 100000), 1 << 30},
        {"text in odd pieces", Repeated("Quillo game data\n", 100000), 4093},
        {"random bytes, larger than the output buffer", RandomBytes(3 << 20), 1 << 20},
        {"zeros", std::string(5 << 20, '\0'), 65536},
    };
    for (const RoundTripCase& c : cases) {
        const std::string payload = Encode(c.content, c.pieceLength);
        auto inflated =
            InflatePayload(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        ASSERT_TRUE(inflated.has_value()) << c.label;
        EXPECT_EQ(*inflated, c.content) << c.label;
    }
}

TEST(PayloadEncoder, HeaderDeclaresTheContentLengthLittleEndian) {
    // 0x010203 is 66051 bytes, so the lowest byte, 03, comes first. The expected string needs its
    // explicit length of 4 because its last byte is a NUL.
    const std::string payload = Encode(std::string(0x010203, 'a'), 1 << 16);
    EXPECT_EQ(payload.substr(0, 4), std::string("\x03\x02\x01\x00", 4));
}

TEST(PayloadEncoder, RefusesContentOfAnotherLengthThanDeclared) {
    for (const std::string& content : {std::string(9, 'a'), std::string(11, 'a')}) {
        PayloadEncoder encoder(10, 6, [](const char*, size_t) {});
        // Add stands outside the expectation: the refusal must come from Finish, for one byte too
        // few as for one too many.
        encoder.Add(content.data(), content.size());
        EXPECT_THROW(encoder.Finish(), std::runtime_error) << content.size() << " bytes";
    }
}

TEST(PayloadEncoder, RefusesALevelZlibDoesNotKnow) {
    EXPECT_THROW(PayloadEncoder(1, 12, [](const char*, size_t) {}), std::invalid_argument);
}

}  // namespace
