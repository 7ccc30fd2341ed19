#pragma once
// Payloads served by their hash. Beside its name, every payload and chunk index
// a release lists is served at "by-hash/<its SHA-256>", an address whose bytes
// never change: a cache may keep it for ever, and a player that fetches it
// checks what arrives against the hash the address names. The manifest's root
// announces it; an updater that does not know the attribute fetches by name.
// One rule for the publisher, which writes these files, and the updater, which
// fetches them.
#include <string>
#include <string_view>

class TiXmlElement;

// The root attribute that announces it, and the one value this updater knows:
// the hash that names the addresses.
inline constexpr char kByHashAttribute[] = "byhash";
inline constexpr char kByHashAlgorithm[] = "sha256";

// The folder of the server folder that holds them.
inline constexpr std::string_view kByHashFolder = "by-hash";

// "by-hash/<sha256>": where the payload of that hash is served, relative to the
// server folder. sha256 is 64 lowercase hex digits (see IsSha256Hex).
std::string ByHashName(std::string_view sha256);

// Whether a manifest's root announces its payloads by hash.
bool AnnouncesByHash(const TiXmlElement* root);
