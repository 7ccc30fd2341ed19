/*
 * Copies an updater binary into a folder and runs it there as a child process under a time limit.
 * The one-argument install takes the binary's path from the environment and passes it to the
 * two-argument one. RunUpdater needs that copy in place: it builds a changed environment, forks,
 * and polls the child until it ends or the bound passes.
 */
#include "tests/tools/updater_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

void InstallUpdater(const std::string& folder) {
    const char* binary = std::getenv("VELTRIN_BINARY");
    if (!binary) throw std::runtime_error("VELTRIN_BINARY is not set");
    InstallUpdater(folder, binary);
}

void InstallUpdater(const std::string& folder, const std::string& binary) {
    std::filesystem::copy_file(binary, folder + "/veltrin",
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod((folder + "/veltrin").c_str(), 0755);
}

std::optional<int> RunUpdater(const std::string& folder, const std::string& origin,
                              std::chrono::milliseconds bound) {
    const std::string program = folder + "/veltrin";
    // Everything the child needs is made before fork: the test process has threads.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        // Settings inherited from the test's own environment are dropped, so the entries added
        // below are the only ones of their kind.
        if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("VELTRIN_")) continue;
        environment.push_back(entry);
    }
    environment.push_back("VELTRIN_UPDATE_SERVER=" + origin);
    environment.push_back("VELTRIN_STATS_SERVER=" + origin);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    // envp points into the strings of environment, which must not change from here until the exec.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _exit skips the exit handlers and buffered output copied from the parent. 126 means the
        // folder could not be entered, 127 that the program did not start.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This is the raw wait status, not the exit code: an exit with 3 gives 768 on Linux, so
    // callers need WIFEXITED and WEXITSTATUS.
    return status;
}

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}
