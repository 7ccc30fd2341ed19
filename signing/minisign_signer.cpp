/*
 * Produces the text of a signature file: hashes the message, signs the hash, then signs that
 * signature joined with the trusted comment, using the same key both times. The second signature
 * covers the 64 raw signature bytes followed by the comment, without the algorithm letters or key
 * number.
 */
#include "signing/minisign_signer.h"

#include <sodium.h>

#include <vector>

#include "signing/minisign_base64.h"

std::string MinisignSign(const MinisignSecretKey& key, std::string_view message,
                         std::string_view trustedComment) {
    // An empty string tells the caller that libsodium could not start.
    if (sodium_init() < 0) return {};
    uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const uint8_t*>(message.data()),
                       message.size(), nullptr, 0);

    // "ED", the key number, the signature of the hash.
    std::vector<uint8_t> signature{'E', 'D'};
    signature.insert(signature.end(), key.keyId.begin(), key.keyId.end());
    signature.resize(signature.size() + crypto_sign_BYTES);
    // Two letters and an eight-byte key number precede the signature, hence 10; take the pointer
    // only after the resize, which may move the buffer.
    uint8_t* signatureBytes = signature.data() + 10;
    crypto_sign_detached(signatureBytes, nullptr, hash, sizeof hash, key.key.data());

    std::vector<uint8_t> bound(signatureBytes, signatureBytes + crypto_sign_BYTES);
    bound.insert(bound.end(), trustedComment.begin(), trustedComment.end());
    uint8_t global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, bound.data(), bound.size(), key.key.data());

    std::string text = "untrusted comment: signature from veltrin-publish\n";
    text += EncodeMinisignBase64(signature.data(), signature.size()) + "\n";
    text += "trusted comment: " + std::string(trustedComment) + "\n";
    text += EncodeMinisignBase64(global, sizeof global) + "\n";
    return text;
}
