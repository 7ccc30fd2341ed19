/*
 * Gives the Linux tests the commands, paths and child process for running Windows programs under
 * wine. Everything rests on the build folder named in the environment, whose wine-prefix subfolder
 * serves as the prefix. WineFileHolder talks to its child through two pipes: one tells the
 * constructor that the file is held, the other ends the child when the destructor closes it.
 */
#include "tests/windows/wine_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

std::string WindowsBuild() {
    const char* build = std::getenv("VELTRIN_WINDOWS_BUILD");
    if (build == nullptr || *build == '\0')
        throw std::runtime_error("VELTRIN_WINDOWS_BUILD does not name the Windows build");
    return build;
}

std::vector<std::string> UnderWine() {
    return {VELTRIN_SOURCE_DIR "/scripts/wine-run", WindowsBuild() + "/wine-prefix"};
}

std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

WineFileHolder::WineFileHolder(const std::string& program, const std::string& heldFile) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("no pipes");
    // Both strings are made before the fork, so a throw from WindowsBuild happens in the test and
    // not in the child.
    const std::string prefix = WindowsBuild() + "/wine-prefix";
    const std::string windowsFile = WindowsPath(heldFile);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        // Were the child to keep this end, its own input would never end.
        close(input[1]);
        close(output[0]);
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        execlp("wine", "wine", program.c_str(), "open", windowsFile.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    // The holder says "ready" once it holds the file, or ends without a word.
    std::string said;
    char buffer[64];
    ssize_t count;
    while (said.find("ready") == std::string::npos &&
           (count = read(output[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<size_t>(count));
    close(output[0]);
    m_holding = said.find("ready") != std::string::npos;
}

WineFileHolder::~WineFileHolder() {
    // The holder lets go once its input ends.
    close(m_input);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
}
