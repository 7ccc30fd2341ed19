/*
 * Describes the machine in one line by joining the distribution's display name to what the kernel
 * reports, in the form "Name 12, Linux 6.1.0 x86_64". Either source may fail without an error; the
 * text then just says less.
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/run_environment.h"

namespace platform {
namespace {

// PRETTY_NAME of /etc/os-release, unquoted; empty when there is none.
std::string DistributionName() {
    std::ifstream release("/etc/os-release");
    constexpr std::string_view kKey = "PRETTY_NAME=";
    for (std::string line; std::getline(release, line);) {
        if (!line.starts_with(kKey)) continue;
        std::string value = line.substr(kKey.size());
        // The length test leaves a lone quote as it stands, since size() - 2 would wrap around for
        // it.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

std::string SystemDescription() {
    struct utsname names {};
    // The fixed name stands in when uname fails, so the description is never empty.
    std::string text = ::uname(&names) == 0
                           ? std::string(names.sysname) + " " + names.release + " " + names.machine
                           : std::string("Linux");
    if (const std::string distribution = DistributionName(); !distribution.empty())
        text = distribution + ", " + text;
    return text;
}

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace platform
