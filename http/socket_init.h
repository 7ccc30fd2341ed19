#pragma once
// The network layer's process-wide start-up, the stand-in for the socket layer's.
#include <system_error>

namespace http {

// Main thread, before any other thread runs. Starts libcurl for the process:
// empty when network requests can be made, else libcurl's error.
std::error_code AfxSocketInit();

}  // namespace http
