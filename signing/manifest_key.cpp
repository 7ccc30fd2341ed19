#include "signing/manifest_key.h"

#include <string_view>

#include "signing/manifest_key_text.h"

std::optional<MinisignPublicKey> BuiltInManifestKey() {
    const std::string_view text = ManifestKeyText();
    if (text.empty()) return std::nullopt;
    // The build checked the key's form; a key that still does not parse trusts
    // nothing rather than everything.
    if (std::optional<MinisignPublicKey> key = ParseMinisignPublicKey(text)) return key;
    return MinisignPublicKey{};
}
