#pragma once
// The Windows build under test and its programs run under wine, from the Linux
// side: the tests here start them as a player's system would.
#include <sys/types.h>

#include <string>
#include <vector>

// The Windows build folder the tests drive (VELTRIN_WINDOWS_BUILD).
std::string WindowsBuild();

// A command that runs a Windows program under wine in the build's own prefix:
// the program's path and arguments follow.
std::vector<std::string> UnderWine();

// The Windows name of a local path (wine's drive Z: is the root).
std::string WindowsPath(const std::string& path);

// A Windows program that holds a file open, as another program would, while the
// object lives: the tests' file holder, run from program (which may be a copy of
// it under another name, so that a running program holds its own file).
class WineFileHolder {
public:
    WineFileHolder(const std::string& program, const std::string& heldFile);
    ~WineFileHolder();
    WineFileHolder(const WineFileHolder&) = delete;
    WineFileHolder& operator=(const WineFileHolder&) = delete;

    // Whether the file is held: the holder said so before it ended.
    bool Holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_holding = false;
};
