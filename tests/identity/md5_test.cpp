/*
 * Checks the MD5 code against digests known in advance: short messages hashed whole, one long
 * message fed in pieces, and the UTF-16 upper-case form. Digests are compared as hex text, so a
 * failed check prints something readable.
 */
#include "identity/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "identity/machine_id.h"

namespace {

// Writes the high half of a byte before the low one, so 0xd4 becomes "d4". The digits are lower
// case because the expected strings are.
std::string Hex(const CMd5::Digest& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

struct Md5Case {
    const char* message;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Md5Case kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesTheRfc1321TestSuite) {
    for (const Md5Case& test : kRfc1321Suite)
        EXPECT_EQ(Hex(CMd5::Of(test.message)), test.digest) << '"' << test.message << '"';
}

// Pieces that straddle the 64-byte blocks and the padding boundary at 56 must give
// the digest of the whole.
TEST(Md5, PiecewiseInputGivesTheDigestOfTheWhole) {
    const std::string million(1000000, 'a');
    // A piece size need not divide the message: pieces of 7 reach 999,999 after 142,857 updates,
    // and substr clips the last one to 1 byte.
    for (size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
        CMd5 md5;
        for (size_t at = 0; at < million.size(); at += piece)
            md5.Update(std::string_view(million).substr(at, piece));
        EXPECT_EQ(Hex(md5.Finish()), "7707d6ae4e027c70eea2a935c2296f21") << "pieces of " << piece;
    }
}

TEST(Md5HexUpper, WritesThirtyTwoUppercaseDigitsAndATerminator) {
    char16_t out[33];
    // The filler is not zero, so the string read back ends after 32 digits only if the function
    // wrote the terminator itself.
    std::fill(std::begin(out), std::end(out), u'#');
    Md5HexUpper(u"abc", out);
    EXPECT_EQ(std::u16string(out), u"900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
