// What a detached signature must get right to be accepted, changed one thing at
// a time from a good one.
#include "signing/minisign_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "signing/minisign_base64.h"
#include "signing/minisign_public_key.h"
#include "signing/minisign_signer.h"
#include "tests/support/signing_key_pair.h"

namespace {

const std::string kMessage = "<root serial=\"1\"><item name=\"a\"/></root>\n";
const std::string kComment = "timestamp:1\tfile:update.xml\tprehashed";

// Text after the last line break is dropped: "a\nb\nc" gives a and b. Joined therefore restores a
// text exactly only when it ends with a line break.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Flips one bit of the decoded bytes of base64 line `index`, at byte `at`.
std::string FlipDecodedBit(const std::string& signature, size_t index, size_t at) {
    std::vector<std::string> lines = Lines(signature);
    // The result is dereferenced unchecked, so the index must name a base64 line: 1 for the
    // signature or 3 for the global signature.
    auto bytes = *DecodeMinisignBase64(lines[index]);
    bytes[at] ^= 0x01;
    // Encoding the changed bytes again keeps the line valid base64 of the same length, so a
    // refusal comes from the content and not from the form.
    lines[index] = EncodeMinisignBase64(bytes.data(), bytes.size());
    return Joined(lines);
}

struct SignatureCase {
    const char* name;
    // Changes the good signature, message or key; the check must then refuse.
    std::function<void(std::string& signature, std::string& message, MinisignPublicKey& key)>
        change;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

class ChangedSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(ChangedSignature, IsRefused) {
    const SigningKeyPair pair = MakeSigningKeyPair();
    std::string signature = MinisignSign(pair.secret, kMessage, kComment);
    std::string message = kMessage;
    MinisignPublicKey key = pair.publicKey;
    // The control: the untouched signature passes, so the refusal below can only come from the one
    // change made in between.
    ASSERT_TRUE(VerifyMinisignSignature(key, message, signature));

    GetParam().change(signature, message, key);

    EXPECT_FALSE(VerifyMinisignSignature(key, message, signature));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedSignature,
    ::testing::Values(
        SignatureCase{"MessageBitFlipped", [](auto&, auto& m, auto&) { m[5] ^= 0x04; }},
        SignatureCase{"MessageOneByteLonger", [](auto&, auto& m, auto&) { m += "x"; }},
        SignatureCase{"MessageOneByteShorter", [](auto&, auto& m, auto&) { m.pop_back(); }},
        SignatureCase{"OtherKey",
                      [](auto&, auto&, auto& k) { k = MakeSigningKeyPair().publicKey; }},
        SignatureCase{"OtherKeyWithTheSameNumber",
                      [](auto&, auto&, auto& k) { k.key = MakeSigningKeyPair().publicKey.key; }},
        SignatureCase{"OtherKeyNumber", [](auto& s, auto&, auto&) { s = FlipDecodedBit(s, 1, 3); }},
        SignatureCase{"UnknownAlgorithm",
                      [](auto& s, auto&, auto&) { s = FlipDecodedBit(s, 1, 1); }},
        SignatureCase{"SignatureBitFlipped",
                      [](auto& s, auto&, auto&) { s = FlipDecodedBit(s, 1, 40); }},
        SignatureCase{"GlobalSignatureBitFlipped",
                      [](auto& s, auto&, auto&) { s = FlipDecodedBit(s, 3, 7); }},
        SignatureCase{"TrustedCommentChanged",
                      [](auto& s, auto&, auto&) {
                          // The message signature stays valid here. Only the global signature
                          // covers the trusted comment, so this case fails if that second check is
                          // left out.
                          auto lines = Lines(s);
                          lines[2] += " ";
                          s = Joined(lines);
                      }},
        SignatureCase{"GlobalSignatureMissing",
                      [](auto& s, auto&, auto&) {
                          // Removes the fourth line and keeps the first three intact, so a good
                          // message signature alone must not be enough.
                          auto lines = Lines(s);
                          lines.pop_back();
                          s = Joined(lines);
                      }},
        SignatureCase{"NotBase64", [](auto& s, auto&, auto&) { s.insert(s.find('\n') + 5, "!"); }},
        SignatureCase{"Empty", [](auto& s, auto&, auto&) { s.clear(); }},
        SignatureCase{"TheMessageItself", [](auto& s, auto& m, auto&) { s = m; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MinisignSignature, AcceptsCarriageReturnLineEnds) {
    const SigningKeyPair pair = MakeSigningKeyPair();
    std::string signature;
    // Lines has removed the line feeds, so each line ends in exactly one "\r\n". The carriage
    // return must not count as part of the trusted comment, or the global signature would no
    // longer match.
    for (const std::string& line : Lines(MinisignSign(pair.secret, kMessage, kComment)))
        signature += line + "\r\n";

    EXPECT_TRUE(VerifyMinisignSignature(pair.publicKey, kMessage, signature));
}

struct PublicKeyCase {
    const char* name;
    std::string line;
    bool parses;
};

void PrintTo(const PublicKeyCase& c, std::ostream* out) { *out << c.name; }

class PublicKeyLines : public ::testing::TestWithParam<PublicKeyCase> {};

TEST_P(PublicKeyLines, ParseOnlyWhenWellFormed) {
    // Compares only whether a key came out, not which key it is.
    EXPECT_EQ(ParseMinisignPublicKey(GetParam().line).has_value(), GetParam().parses);
}

// Shortened drops the last two of 56 characters. NotEd25519 changes the second character from W to
// X, which turns the decoded algorithm bytes from "Ed" into "Et" and leaves the rest alone. Blanks
// and a line break around the key are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicKeyLines,
    ::testing::Values(
        PublicKeyCase{"Good", "RWROdesCK9nDI21S7MA9dnLCbCUXmvzIRNwgrE//mBj6nB366lbB1lkW", true},
        PublicKeyCase{"SurroundedByBlanks",
                      " RWROdesCK9nDI21S7MA9dnLCbCUXmvzIRNwgrE//mBj6nB366lbB1lkW\n", true},
        PublicKeyCase{"Shortened", "RWROdesCK9nDI21S7MA9dnLCbCUXmvzIRNwgrE//mBj6nB366lbB1l", false},
        PublicKeyCase{"NotEd25519", "RXROdesCK9nDI21S7MA9dnLCbCUXmvzIRNwgrE//mBj6nB366lbB1lkW",
                      false},
        PublicKeyCase{"Empty", "", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
