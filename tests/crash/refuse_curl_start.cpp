// Put before libcurl with LD_PRELOAD, it makes libcurl's process-wide start-up
// fail, as it does when the system cannot provide what libcurl needs; the program
// takes that as a network layer that cannot start. It says so on standard
// output, so a test knows when the program has passed that point.
#include <curl/curl.h>
#include <unistd.h>

extern "C" CURLcode curl_global_init(long) {
    static const char kNotice[] = "curl start-up refused\n";
    static_cast<void>(write(STDOUT_FILENO, kNotice, sizeof kNotice - 1));
    return CURLE_FAILED_INIT;
}
