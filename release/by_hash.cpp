/*
 * Builds by-hash addresses and reads their announcement.
 */
#include "release/by_hash.h"

#include <tinyxml.h>

std::string ByHashName(std::string_view sha256) {
    return std::string(kByHashFolder) + "/" + std::string(sha256);
}

bool AnnouncesByHash(const TiXmlElement* root) {
    const char* value = root ? root->Attribute(kByHashAttribute) : nullptr;
    // A missing root, a missing attribute or another value counts as no announcement.
    return value && std::string_view(value) == kByHashAlgorithm;
}
