#pragma once
// Starting another program, the way the shell's "open" starts one by its path.
#include <sys/types.h>

#include <string>

namespace platform {

struct ProcessStart {
    enum class Outcome {
        Started,
        // The system refused for lack of rights (EACCES, EPERM): the user needs to
        // grant the program more rights before it can be started.
        NeedsElevation,
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    int error = 0;   // errno when not started
    pid_t pid = -1;  // when started
};

// Window thread; does not wait for the program. Starts the program at path (no
// search of PATH, no shell) with exactly one argument, parameter, passed as it
// stands (a leading blank stays). The program runs in a session of its own with
// standard input from /dev/null, so it lives on after this process ends.
ProcessStart StartProgram(const std::string& path, const std::string& parameter);

}  // namespace platform
