/*
 * Hands callers the VELTRIN_RECEIVE_TIMEOUT_MS value as a 64-bit count of milliseconds.
 */
#include "platform/built_in_receive_timeout.h"

namespace platform {

int64_t BuiltInReceiveTimeoutMs() { return VELTRIN_RECEIVE_TIMEOUT_MS; }

}  // namespace platform
