#pragma once
// Checks a detached minisign signature (a ".minisig" file): the signature of the
// message, raw ("Ed") or over its BLAKE2b-512 hash ("ED"), made by the key's
// secret half, and the global signature that binds the trusted comment to it.
// No call blocks; any thread.
#include <string_view>

#include "signing/minisign_public_key.h"

bool VerifyMinisignSignature(const MinisignPublicKey& key, std::string_view message,
                             std::string_view signatureFile);
