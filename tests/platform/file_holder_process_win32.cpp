/*
 * Runs a child process with its standard input and output on pipes, using CreateProcessW. The
 * parent's pipe ends are turned into C runtime descriptors, so reading and closing work on plain
 * integers. The process handle is kept until the destructor, which ends the child and waits for
 * it.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <stdexcept>

#include "platform/win32/win32_text.h"
#include "tests/platform/file_holder_process.h"

namespace {

// One end of a pipe as a descriptor of ours; the other, inheritable, for the child.
struct PipeEnds {
    int ours;
    HANDLE childs;
};

// childReads gives the direction: true makes the child's input, where we keep the write end, and
// false its output, where we keep the read end.
PipeEnds MakePipe(bool childReads) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inheritable, 0)) throw std::runtime_error("pipe failed");
    // CreatePipe made both ends inheritable. Ours must not be, or the child would hold a copy of
    // the write end and never see its input close.
    HANDLE ours = childReads ? write : read;
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    // The descriptor takes over the handle, so _close on it closes the handle as well. Binary mode
    // passes the bytes through unchanged.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(ours),
                                     (childReads ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    return {fd, childReads ? read : write};
}

// The quotes keep a path with spaces together as one argument.
std::wstring Quoted(const std::string& argument) {
    return L"\"" + platform::Widen(argument) + L"\"";
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    const PipeEnds input = MakePipe(true);
    const PipeEnds output = MakePipe(false);
    std::wstring commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.childs;
    startup.hStdOutput = output.childs;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // CreateProcessW may modify the command line, so it gets a writable buffer. The TRUE lets the
    // child inherit its pipe ends.
    const bool ok = ::CreateProcessW(platform::Widen(argv[0]).c_str(), commandLine.data(), nullptr,
                                     nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    ::CloseHandle(input.childs);
    ::CloseHandle(output.childs);
    // The child's ends are closed by now whether or not it started; if the parent kept the
    // output's write end, ReadLine could not see the end of the output.
    m_input = input.ours;
    m_output = output.ours;
    if (!ok) {
        ::_close(m_input);
        ::_close(m_output);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    ::CloseHandle(started.hThread);
    m_process = started.hProcess;
    m_pid = static_cast<pid_t>(started.dwProcessId);
}

ChildProcess::~ChildProcess() {
    ::_close(m_input);
    ::_close(m_output);
    ::TerminateProcess(m_process, 1);
    ::WaitForSingleObject(m_process, INFINITE);
    ::CloseHandle(m_process);
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char c;
    while (::_read(m_output, &c, 1) == 1 && c != '\n') {
        // Text output on Windows ends lines with \r\n, so "ready\r\n" is returned as "ready".
        if (c != '\r') line += c;
    }
    return line;
}
