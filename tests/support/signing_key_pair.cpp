/*
 * Makes a random Ed25519 pair and encodes its public half as minisign does.
 */
#include "tests/support/signing_key_pair.h"

#include <sodium.h>

#include <vector>

#include "signing/minisign_base64.h"

SigningKeyPair MakeSigningKeyPair() {
    // A repeated call gives 1, so only a negative result is a failure.
    if (sodium_init() < 0) return {};
    SigningKeyPair pair;
    crypto_sign_keypair(pair.publicKey.key.data(), pair.secret.key.data());
    randombytes_buf(pair.secret.keyId.data(), pair.secret.keyId.size());
    // Both halves carry one ID, by which minisign matches a signature to its key.
    pair.publicKey.keyId = pair.secret.keyId;
    return pair;
}

std::string PublicKeyLine(const MinisignPublicKey& key) {
    std::vector<uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), key.keyId.begin(), key.keyId.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return EncodeMinisignBase64(bytes.data(), bytes.size());
}
