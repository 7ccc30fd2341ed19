#pragma once
// The key that signs this build's releases, set when the program is built
// (VELTRIN_MANIFEST_KEY) and by nothing at run time: a build that has one
// installs only manifests it signed. No call blocks.
#include <optional>

#include "signing/minisign_public_key.h"

// Nothing when the build has no key.
std::optional<MinisignPublicKey> BuiltInManifestKey();
