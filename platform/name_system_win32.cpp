/*
 * Gives Windows file naming as a constant, asking no volume.
 */
#include "platform/name_system.h"

namespace platform {

NameSystem HostNameSystem() { return NameSystem::Windows; }

}  // namespace platform
