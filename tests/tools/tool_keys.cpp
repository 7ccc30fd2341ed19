#include "tests/tools/tool_keys.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

int Shell(const std::string& command) {
    const int status = std::system((command + " </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ToolKeys::ToolKeys() {
    const std::string command =
        "minisign -G -W -p " + PublicFile() + " -s " + SecretFile() + " >/dev/null";
    if (Shell(command) != 0) ADD_FAILURE() << command;
}

std::string ToolKeys::PublicLine() const {
    const std::string text = ReadFileBytes(PublicFile());
    const size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}
