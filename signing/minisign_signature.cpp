/*
 * Checks a minisign signature file against a message and one public key. The file is split into
 * lines, the second is decoded and must carry the key's number, and its signature is verified over
 * the message or its hash. Only then is the fourth line verified, which ties the trusted comment
 * to that signature; a failure at any step returns false.
 */
#include "signing/minisign_signature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "signing/minisign_base64.h"

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The file's lines without their line ends; minisign writes four.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final line end adds no empty line: four lines each ended by one give four entries, not
    // five.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool Ed25519Verifies(const uint8_t* signature, const uint8_t* message, size_t length,
                     const MinisignPublicKey& key) {
    return crypto_sign_verify_detached(signature, message, length, key.key.data()) == 0;
}

}  // namespace

bool VerifyMinisignSignature(const MinisignPublicKey& key, std::string_view message,
                             std::string_view signatureFile) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return false;
    const std::vector<std::string_view> lines = Lines(signatureFile);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix))
        return false;
    for (size_t extra = 4; extra < lines.size(); ++extra)
        if (!lines[extra].empty()) return false;

    // "Ed" or "ED", the key number, the signature.
    const std::optional<std::vector<uint8_t>> signature = DecodeMinisignBase64(lines[1]);
    if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES) return false;
    const uint8_t* algorithm = signature->data();
    const uint8_t* keyId = signature->data() + 2;
    const uint8_t* signatureBytes = signature->data() + 10;
    if (std::memcmp(keyId, key.keyId.data(), key.keyId.size()) != 0) return false;

    const auto* messageBytes = reinterpret_cast<const uint8_t*>(message.data());
    if (algorithm[0] != 'E') return false;
    if (algorithm[1] == 'd') {
        if (!Ed25519Verifies(signatureBytes, messageBytes, message.size(), key)) return false;
    } else if (algorithm[1] == 'D') {
        // The "ED" form signs the 64-byte BLAKE2b hash instead of the message, so a shorter hash
        // here would make every such signature fail.
        std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), messageBytes, message.size(), nullptr, 0);
        if (!Ed25519Verifies(signatureBytes, hash.data(), hash.size(), key)) return false;
    } else {
        return false;
    }

    const std::optional<std::vector<uint8_t>> global = DecodeMinisignBase64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return false;
    const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
    // The signed bytes are the 64 of the first signature followed by the comment without its
    // prefix or line end, so a change to the comment alone makes this fail.
    std::vector<uint8_t> bound(signatureBytes, signatureBytes + crypto_sign_BYTES);
    bound.insert(bound.end(), trusted.begin(), trusted.end());
    return Ed25519Verifies(global->data(), bound.data(), bound.size(), key);
}
