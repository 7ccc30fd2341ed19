/*
 * Gives byte-exact file naming as a constant, probing no mounted volume.
 */
#include "platform/name_system.h"

namespace platform {

NameSystem HostNameSystem() { return NameSystem::Posix; }

}  // namespace platform
