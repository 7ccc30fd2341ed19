/*
 * Turns a blank-separated list into the origins a run may use, and builds the manifest and file
 * addresses at one of them. UpdateServerOrigins puts the environment variable through
 * ParseOriginList and, when no origin comes out, the build's setting through the same rules. Order
 * matters, since the first origin decides which later ones are kept.
 */
#include "session/update_origins.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/trace.h"

namespace {

constexpr std::string_view kSecureScheme = "https://";
constexpr std::string_view kBlanks = " \t\r\n";

bool IsSecure(std::string_view origin) {
    return origin.size() >= kSecureScheme.size() &&
           std::equal(
               kSecureScheme.begin(), kSecureScheme.end(), origin.begin(),
               [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::vector<std::string> ParseOriginList(std::string_view text) {
    std::vector<std::string> origins;
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        // With no blank left the search gives npos, the largest size_t, and min turns it into the
        // rest of the text.
        const size_t end = std::min(text.find_first_of(kBlanks), text.size());
        std::string origin(text.substr(0, end));
        text.remove_prefix(end);
        while (!origin.empty() && origin.back() == '/') origin.pop_back();
        // An entry made of slashes alone is empty by now and is passed over.
        if (origin.empty()) continue;
        if (!origins.empty() && IsSecure(origins.front()) && !IsSecure(origin)) {
            platform::OutputDebugString(
                "update origin left out, not https:// like the first: " + origin + "\n");
            continue;
        }
        origins.push_back(std::move(origin));
    }
    return origins;
}

std::vector<std::string> UpdateServerOrigins() {
    const char* variable = std::getenv("VELTRIN_UPDATE_SERVER");
    // A variable that is unset, blank or only slashes gives an empty list, which leads to the
    // build's setting.
    std::vector<std::string> origins = ParseOriginList(variable ? variable : "");
    // The build's setting names one at least: the build checks it.
    if (origins.empty()) origins = ParseOriginList(VELTRIN_DEFAULT_UPDATE_SERVER);
    return origins;
}

std::string ManifestUrlAt(const std::string& origin) {
    return FileBaseUrlAt(origin) + "update.xml";
}

std::string FileBaseUrlAt(const std::string& origin) { return origin + "/download/Quilloupdate/"; }
