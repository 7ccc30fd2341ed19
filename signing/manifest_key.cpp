#include "signing/manifest_key.h"

#include <string_view>

std::optional<MinisignPublicKey> BuiltInManifestKey() {
    constexpr std::string_view kKey = VELTRIN_MANIFEST_KEY;
    if (kKey.empty()) return std::nullopt;
    // The build checked the key's form; a key that still does not parse trusts
    // nothing rather than everything.
    if (std::optional<MinisignPublicKey> key = ParseMinisignPublicKey(kKey)) return key;
    return MinisignPublicKey{};
}
