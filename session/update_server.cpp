#include "session/update_server.h"

#include <cstdlib>

namespace {

std::string OriginFrom(const char* variable, const char* builtIn) {
    const char* value = std::getenv(variable);
    std::string origin = value && *value ? value : builtIn;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}

}  // namespace

std::string UpdateServerOrigin() {
    return OriginFrom("VELTRIN_UPDATE_SERVER", VELTRIN_DEFAULT_UPDATE_SERVER);
}

std::string StatsServerOrigin() {
    return OriginFrom("VELTRIN_STATS_SERVER", VELTRIN_DEFAULT_STATS_SERVER);
}

std::string DefaultManifestUrl() { return FileBaseUrl() + "update.xml"; }

std::string FileBaseUrl() { return UpdateServerOrigin() + "/download/Quilloupdate/"; }
