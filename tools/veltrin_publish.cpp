// veltrin-publish: turns a folder holding an installation into the folder an
// update server serves. See --help, or tools/publish/publisher.h for the whole.
#include <unistd.h>

#include <iostream>

#include "tools/publish/publisher.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunPublisher(arguments, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
