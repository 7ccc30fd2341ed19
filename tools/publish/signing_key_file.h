#pragma once
// The secret key the publisher signs a release with: a minisign ".key" file
// made without a password ("minisign -G -W"), so that publishing runs unattended.
#include <filesystem>
#include <string>
#include <variant>

#include "signing/minisign_secret_key.h"

// The key in the file, or why it cannot sign.
std::variant<MinisignSecretKey, std::string> ReadSigningKey(const std::filesystem::path& path);

// The key's number as minisign shows it in the comment of its ".pub" file, so an
// operator can tell which key signed: little-endian, upper-case hex without
// leading zeros.
std::string KeyIdText(const MinisignSecretKey& key);
