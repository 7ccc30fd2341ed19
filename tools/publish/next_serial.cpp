/*
 * Picks a release's serial: the requested one if it is above the published one, otherwise the
 * published one plus one, or 1 when nothing is published.
 */
#include "tools/publish/next_serial.h"

#include <limits>

std::variant<uint64_t, std::string> NextSerial(std::optional<uint64_t> published,
                                               std::optional<uint64_t> requested) {
    if (requested) {
        if (published && *requested <= *published)
            return "the server folder serves serial " + std::to_string(*published) +
                   "; a new release needs a higher one";
        return *requested;
    }
    if (!published) return uint64_t{1};
    // Without this check the addition would wrap to 0.
    if (*published == std::numeric_limits<uint64_t>::max())
        return std::string("the server folder serves the highest serial there is");
    return *published + 1;
}
