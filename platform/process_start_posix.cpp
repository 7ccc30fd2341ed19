#include <fcntl.h>
#include <spawn.h>

#include "platform/process_start.h"

extern char** environ;

namespace platform {

namespace {

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes() {
        if (m_ok) posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool Ok() const { return m_ok; }
    posix_spawnattr_t* Get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok;
};

class SpawnFileActions {
public:
    SpawnFileActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnFileActions() {
        if (m_ok) posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool Ok() const { return m_ok; }
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok;
};

}  // namespace

ErrorOr<pid_t> StartProgram(const std::string& path, const std::string& parameter) {
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (!attributes.Ok() || !actions.Ok()) return std::errc::not_enough_memory;

    // A session of its own keeps the program out of our terminal's job control,
    // so nothing aimed at the updater's process group reaches it.
    int error = posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSID);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    // The program gets none of our other descriptors: a socket or file of ours held
    // open by it would outlive us.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    if (error != 0) return ErrnoError(error);

    std::string program = path;
    std::string argument = parameter;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    // glibc's posix_spawn waits for the exec and returns its error, so a program
    // that is missing or may not be run is reported here, not lost in the child.
    error = posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv, environ);
    if (error != 0) return ErrnoError(error);
    return pid;
}

}  // namespace platform
