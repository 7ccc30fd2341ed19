/*
 * Runs the publisher binary as a child process with the shim library preloaded and waits for it to
 * end. The child's environment is this process's own plus the preload, the caller's settings and
 * adjusted sanitizer options; its output is discarded, so callers have only the wait status and
 * the files left behind to judge by.
 */
#include "tests/tools/preloaded_publish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

extern char** environ;

int RunPreloadedPublish(const std::vector<std::string>& settings,
                        const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    // ASAN_OPTIONS is left out here because an extended copy is added below; two entries of one
    // name would leave it open which one the child reads.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with("ASAN_OPTIONS=")) environment.push_back(*entry);
    environment.push_back(std::string("LD_PRELOAD=") + VELTRIN_KILL_AFTER_RENAME);
    environment.insert(environment.end(), settings.begin(), settings.end());
    // The sanitizer build's runtime wants to be loaded first; the preloaded
    // library replaces only rename and link, which the sanitizer does not.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                          ":verify_asan_link_order=0");
    std::vector<std::string> command = {VELTRIN_PUBLISH_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());

    // These pointers lead into the strings of command and environment, so neither vector may
    // change from here until the spawn.
    std::vector<char*> argv, envp;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn does not search PATH, so the binary must be given as a path.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    // A failed spawn leaves this at 0, which reads like a clean exit; the failed expectation above
    // is what marks the test then.
    int status = 0;
    if (spawned == 0) {
        EXPECT_EQ(waitpid(child, &status, 0), child);
    }
    return status;
}
