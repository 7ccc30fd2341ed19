/*
 * Builds each address from its origin on every call and stores nothing here.
 */
#include "session/update_server.h"

#include <cstdlib>

#include "session/update_origins.h"

namespace {

std::string OriginFrom(const char* variable, const char* builtIn) {
    const char* value = std::getenv(variable);
    // A variable set but empty counts as unset; "host//" then becomes "host", ready for a path
    // that starts with a slash.
    std::string origin = value && *value ? value : builtIn;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}

}  // namespace

// The list must hold at least one origin, since front() on an empty one is undefined.
std::string UpdateServerOrigin() { return UpdateServerOrigins().front(); }

std::string StatsServerOrigin() {
    return OriginFrom("VELTRIN_STATS_SERVER", VELTRIN_DEFAULT_STATS_SERVER);
}

std::string DefaultManifestUrl() { return ManifestUrlAt(UpdateServerOrigin()); }

std::string FileBaseUrl() { return FileBaseUrlAt(UpdateServerOrigin()); }
