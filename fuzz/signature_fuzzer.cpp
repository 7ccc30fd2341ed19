// The gate of a signed release: a signature the key never made must not verify,
// whatever its text; a genuine one must, and must stop verifying once a byte of
// the manifest or of its trusted comment changes. The hash a file is checked
// against must be the same however its body arrives in pieces.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "signing/minisign_signature.h"
#include "signing/minisign_signer.h"
#include "signing/sha256_digest.h"

namespace {

struct KeyPair {
    MinisignSecretKey secret;
    MinisignPublicKey publicKey;
};

const KeyPair& Keys() {
    static const KeyPair keys = [] {
        KeyPair pair;
        FUZZ_CHECK(sodium_init() >= 0, "libsodium does not start");
        crypto_sign_keypair(pair.publicKey.key.data(), pair.secret.key.data());
        randombytes_buf(pair.secret.keyId.data(), pair.secret.keyId.size());
        pair.publicKey.keyId = pair.secret.keyId;
        return pair;
    }();
    return keys;
}

// One byte of text changed, inserted or removed where the fuzzer says.
std::string Edited(std::string text, FuzzedDataProvider& in) {
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, text.size());
    const uint8_t byte = in.ConsumeIntegral<uint8_t>();
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            if (at < text.size()) text[at] = static_cast<char>(text[at] ^ (byte | 1));
            break;
        case 1:
            text.insert(at, 1, static_cast<char>(byte));
            break;
        default:
            if (at < text.size()) text.erase(at, 1);
            break;
    }
    return text;
}

void CheckHashInPieces(const std::string& body, size_t cut) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    Sha256Digest digest;
    digest.Add(bytes, cut);
    digest.Add(bytes + cut, body.size() - cut);
    const std::string whole = Sha256Hex(bytes, body.size());
    FUZZ_CHECK(digest.Hex() == whole, "the hash depends on how the body arrived");
    FUZZ_CHECK(IsSha256Hex(whole), "a computed hash is not in the manifest's form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const KeyPair& keys = Keys();
    FuzzedDataProvider in(data, size);
    if (!in.ConsumeBool()) {
        const std::string signature = in.ConsumeRandomLengthString(1024);
        const std::string manifest = in.ConsumeRemainingBytesAsString();
        FUZZ_CHECK(!VerifyMinisignSignature(keys.publicKey, manifest, signature),
                   "a signature the key never made verified");
        return 0;
    }
    std::string comment = in.ConsumeRandomLengthString(64);
    for (char& c : comment)
        if (c == '\n' || c == '\r') c = ' ';
    const size_t cut = in.ConsumeIntegral<size_t>();
    const bool editComment = in.ConsumeBool();
    const std::string manifest = in.ConsumeRandomLengthString(4096);
    CheckHashInPieces(manifest, manifest.empty() ? 0 : cut % (manifest.size() + 1));

    const std::string signature = MinisignSign(keys.secret, manifest, comment);
    FUZZ_CHECK(VerifyMinisignSignature(keys.publicKey, manifest, signature),
               "a genuine signature did not verify");
    if (editComment) {
        const std::string_view prefix = "\ntrusted comment: ";
        const size_t start = signature.find(prefix) + prefix.size();
        const size_t end = signature.find('\n', start);
        const std::string original = signature.substr(start, end - start);
        const std::string edited = Edited(original, in);
        const std::string forged = signature.substr(0, start) + edited + signature.substr(end);
        // A line may end in CR LF: a CR added at its end leaves the comment as it was.
        const bool same = edited == original || edited == original + '\r';
        if (!same)
            FUZZ_CHECK(!VerifyMinisignSignature(keys.publicKey, manifest, forged),
                       "a changed trusted comment verified");
    } else {
        const std::string forged = Edited(manifest, in);
        if (forged != manifest)
            FUZZ_CHECK(!VerifyMinisignSignature(keys.publicKey, forged, signature),
                       "a changed manifest verified");
    }
    return 0;
}
