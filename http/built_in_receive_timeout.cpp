/*
 * Turns a compile-time macro into a function callers link against.
 */
#include "http/built_in_receive_timeout.h"

namespace http {

int64_t BuiltInReceiveTimeoutMs() { return VELTRIN_RECEIVE_TIMEOUT_MS; }

}  // namespace http
