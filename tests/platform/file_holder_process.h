#pragma once
// A child process for file tests: started with pipes on its standard input and
// output, killed and reaped when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts program with arguments (argv[0] included) and returns once the
    // program runs (its exec has succeeded). Throws when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads one line of the child's output, without its newline; empty at its end.
    std::string ReadLine();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    // The pipe ends as C runtime descriptors on both systems.
    int m_input = -1;
    int m_output = -1;
#if defined(_WIN32)
    void* m_process = nullptr;
#endif
};

// The path of the helper program that keeps a file open or mapped.
std::string FileHolderHelperPath();

// Starts the helper holding path ("open" or "map") and waits until it holds it;
// program, when given, is a copy of the helper to run instead.
class FileHolder {
public:
    FileHolder(const std::string& how, const std::string& path);
    FileHolder(const std::string& program, const std::string& how, const std::string& path);

private:
    ChildProcess m_process;
};
