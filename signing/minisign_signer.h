#pragma once
// Makes a detached minisign signature, the form "minisign -V" checks: the
// prehashed kind ("ED", Ed25519 over the message's BLAKE2b-512 hash) that
// minisign itself writes, and the global signature over the trusted comment.
// No call blocks.
#include <string>
#include <string_view>

#include "signing/minisign_secret_key.h"

// The text of a ".minisig" file for message. trustedComment must be one line.
std::string MinisignSign(const MinisignSecretKey& key, std::string_view message,
                         std::string_view trustedComment);
