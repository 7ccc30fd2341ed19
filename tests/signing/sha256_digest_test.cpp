// The hash a manifest carries for every payload.
#include "signing/sha256_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The pointer borrows the string's storage, so the string must outlive the call that uses it. The
// length is passed separately, and zero bytes inside the text count as data.
const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

struct DigestCase {
    const char* name;
    std::string input;
    const char* hex;  // the standard's test vectors
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

class Digests : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Digests, MatchTheStandardWholeAndInPieces) {
    const DigestCase& c = GetParam();
    EXPECT_EQ(Sha256Hex(Bytes(c.input), c.input.size()), c.hex);

    // 64 is no multiple of 7, so in long inputs the pieces run across block borders. For the
    // million bytes the last piece is 1 byte, as 7 * 142857 = 999999. The empty input never calls
    // Add and checks a fresh digest.
    Sha256Digest pieces;
    for (size_t at = 0; at < c.input.size(); at += 7)
        pieces.Add(Bytes(c.input) + at, std::min<size_t>(7, c.input.size() - at));
    EXPECT_EQ(pieces.Hex(), c.hex);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Digests,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"MillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& row) { return std::string(row.param.name); });

// Whole blocks may take the processor's SHA instructions while partial ones stay
// with libsodium: however the data is cut, the digest is libsodium's own.
TEST(Sha256Digest, AnyCutOfTheDataGivesLibsodiumsDigest) {
    std::string data(70000, '\0');
    // Varied but repeatable bytes: a piece that is skipped, repeated or put in the wrong place
    // changes the digest, which equal bytes could hide.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The lengths sit around the block and padding borders. Padding takes at least 9 bytes, so 55
    // still fits one 64-byte block while 56 needs a second one.
    for (size_t length : {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 1000, 4113, 70000}) {
        unsigned char expected[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(expected, Bytes(data), length);
        // Two digits for each byte, plus the terminating zero that sodium_bin2hex writes.
        char expectedHex[2 * crypto_hash_sha256_BYTES + 1];
        sodium_bin2hex(expectedHex, sizeof expectedHex, expected, sizeof expected);
        // 64 cuts exactly at block borders, 13 and 100 leave partial blocks between calls, and
        // 70000 passes each length in a single call.
        for (size_t piece : {1, 13, 64, 100, 4096, 70000}) {
            Sha256Digest digest;
            for (size_t at = 0; at < length; at += piece)
                digest.Add(Bytes(data) + at, std::min(piece, length - at));
            EXPECT_EQ(digest.Hex(), expectedHex) << length << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256Digest, ResetStartsOver) {
    Sha256Digest digest;
    // Four bytes do not fill a block, so Reset has to drop buffered input as well as the hash
    // state; otherwise the result would be the digest of "junkabc".
    digest.Add(Bytes("junk"), 4);
    digest.Reset();
    digest.Add(Bytes("abc"), 3);
    EXPECT_EQ(digest.Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

struct HexCase {
    const char* name;
    std::string text;
    bool wellFormed;
};

void PrintTo(const HexCase& c, std::ostream* out) { *out << c.name; }

class HexForms : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexForms, OnlySixtyFourLowercaseHexDigits) {
    EXPECT_EQ(IsSha256Hex(GetParam().text), GetParam().wellFormed);
}

// The bad forms are derived from this one: 63 digits, 65 digits, and 64 characters of which the
// first is no hex digit. Each breaks a single rule.
const std::string kGood = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

INSTANTIATE_TEST_SUITE_P(
    Cases, HexForms,
    ::testing::Values(HexCase{"Good", kGood, true},
                      HexCase{"Uppercase",
                              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
                              false},
                      HexCase{"OneShort", kGood.substr(1), false},
                      HexCase{"OneLong", kGood + "0", false},
                      HexCase{"NotHex", "g" + kGood.substr(1), false}, HexCase{"Empty", "", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
