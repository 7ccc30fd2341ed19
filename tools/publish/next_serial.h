#pragma once
// The serial a new release carries on its manifest's root. Players refuse a
// release whose serial is below the one they installed, so each release must
// carry a higher serial than the one the server folder serves.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// requested: the operator's choice (--serial), if any; published: the serial of
// the manifest the folder serves, if any. The serial, or why it cannot be given.
std::variant<uint64_t, std::string> NextSerial(std::optional<uint64_t> published,
                                               std::optional<uint64_t> requested);
