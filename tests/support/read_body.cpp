/*
 * Reads through a 64 KiB buffer until a read gives zero bytes; an error discards whatever was
 * gathered before it.
 */
#include "tests/support/read_body.h"

namespace testsupport {

platform::ErrorOr<std::string> ReadWholeBody(http::InternetRequest& request) {
    std::string body;
    char buffer[65536];
    for (;;) {
        const platform::ErrorOr<size_t> count = request.Read(buffer, sizeof buffer);
        if (!count) return count.error();
        if (*count == 0) return body;
        body.append(buffer, *count);
    }
}

}  // namespace testsupport
