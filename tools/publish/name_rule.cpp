/*
 * Decides whether a file name can be published, and returns the first reason against it as text,
 * or nothing when there is none. The tests go from the name's encoding and characters to clashes
 * with reserved names. Clashes are judged by PlayersFileKey on both sides, so that they follow the
 * rules of the players' system and not those of the publishing one.
 */
#include "tools/publish/name_rule.h"

#include <string_view>

#include "release/bookkeeping_files.h"
#include "release/by_hash.h"
#include "release/file_key.h"
#include "release/file_suffixes.h"
#include "release/item_name.h"
#include "tools/publish/publisher_own_files.h"
#include "tools/publish/utf8.h"

namespace {

// The updater appends a name to its base URL unescaped, so these would change
// the request itself rather than name a file.
constexpr std::string_view kUrlSyntax = "%?#";

// Releases are installed by Windows players, whatever system publishes them.
constexpr platform::NameSystem kPlayersSystem = platform::NameSystem::Windows;

// The bytes must be unsigned: as signed chars, UTF-8 bytes from 0x80 up would be negative and pass
// for control characters.
bool HasControlCharacter(std::string_view name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Splits at '/' alone, which is enough because its caller has refused backslashes by then.
std::string_view LastSegment(std::string_view name) {
    size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::optional<std::string> WhyNameCannotBePublished(const std::string& name) {
    if (!IsValidUtf8(name)) return "its name is not UTF-8, which the manifest must be";
    if (HasControlCharacter(name)) return "its name holds a control character";
    if (!IsUsableItemName(name))
        return "the updater refuses its name (a leading separator, a colon or a \"..\" segment)";
    if (!CanHoldName(name, kPlayersSystem))
        return "Windows cannot keep a file under its name (a device name such as CON or NUL, or "
               "a segment ending in a dot or a space)";
    if (name.find('\\') != std::string::npos)
        return "its name holds a backslash, which the updater takes for a folder separator";
    if (name.find_first_of(kUrlSyntax) != std::string::npos)
        return "its name holds '%', '?' or '#', which the updater would put into the URL as is";
    // Refused anywhere in the name, not just at its end, which also keeps names made by
    // ChunkIndexName free.
    if (name.find(kCompressedSuffix) != std::string::npos)
        return "its name holds \".zlib\", which the updater takes for a compressed payload";
    // Looks at the file's own segment only: "a/b.del" is refused here, "a.del/b" is not.
    if (LastSegment(name).ends_with(kSetAsideSuffix))
        return "its name ends in \".del\", which the updater deletes as a leftover at every start";
    const std::string key = PlayersFileKey(name);
    for (const std::string& own : RunOwnFileNames(kManifestFileName))
        if (key == PlayersFileKey(own))
            return "it would take the place of the updater's own " + own;
    for (std::string_view own : kPublisherOwnNames)
        if (key == PlayersFileKey(std::string(own)))
            return "the publisher keeps its own " + std::string(own) + " in the server folder";
    const std::string byHash = PlayersFileKey(std::string(kByHashFolder));
    // The added slash limits the match to the folder itself and what lies in it; without it, a
    // name that merely begins with the same letters would be refused too.
    if (key == byHash || key.starts_with(byHash + "/"))
        return "the publisher serves every payload by its hash in the server folder's " +
               std::string(kByHashFolder) + " folder";
    return std::nullopt;
}

std::string PlayersFileKey(const std::string& name) {
    return InstalledFileKey(name, kPlayersSystem);
}
