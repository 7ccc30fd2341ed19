#pragma once
// The receive time-out a program's sessions start with, in milliseconds. Each
// executable links exactly one definition: the program a minute, the Windows
// build's fault-test copy of the program a short one, so that its stalled
// transfers fail within a test's patience. Any thread, non-blocking.
#include <cstdint>

namespace http {

int64_t BuiltInReceiveTimeoutMs();

}  // namespace http
