#pragma once
// Starting another program, the way the shell's "open" starts one by its path.
#include <sys/types.h>

#include <string>

#include "platform/error_or.h"

namespace platform {

// Window thread; does not wait for the program. Starts the program at path (no
// search of PATH, no shell) with exactly one argument, parameter, passed as it
// stands (a leading blank stays). The program runs in a session of its own with
// standard input from /dev/null, so it lives on after this process ends. Gives
// the program's process id, or the errno value of the refusal: EACCES or EPERM
// when the user lacks the rights to run it.
ErrorOr<pid_t> StartProgram(const std::string& path, const std::string& parameter);

}  // namespace platform
