#pragma once
// A fresh minisign key pair for a test, made in memory.
#include <string>

#include "signing/minisign_public_key.h"
#include "signing/minisign_secret_key.h"

struct SigningKeyPair {
    MinisignSecretKey secret;
    MinisignPublicKey publicKey;
};

SigningKeyPair MakeSigningKeyPair();

// The base64 line of the public key's ".pub" file.
std::string PublicKeyLine(const MinisignPublicKey& key);
