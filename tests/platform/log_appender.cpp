// Appends lines to a log through the platform's rotating append, as an updater
// does, for tests of several processes appending at once:
//   log_appender PATH LIMIT COUNT TAG
// writes COUNT lines "TAG <number> <filler>", then "done" on its standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rotating_log.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string path = argv[1];
    const auto limit = std::strtoull(argv[2], nullptr, 10);
    const int count = std::atoi(argv[3]);
    const std::string tag = argv[4];
    for (int i = 0; i < count; ++i) {
        const std::string line = tag + " " + std::to_string(i) + " " + std::string(40, 'x') + "\n";
        if (platform::AppendToRotatingLog(path, line, limit)) return 1;
    }
    std::printf("done\n");
    return 0;
}
