#pragma once
// Environment variables for tests, set where both the C library's getenv and the
// system's own environment (which libcurl reads on Windows) see them.
#include <string>

// The variable that names the folder for temporary files.
#if defined(_WIN32)
inline constexpr char kTemporaryFolderVariable[] = "TMP";
#else
inline constexpr char kTemporaryFolderVariable[] = "TMPDIR";
#endif

void SetEnvironmentValue(const std::string& name, const std::string& value);
void RemoveEnvironmentValue(const std::string& name);

// Sets an environment variable for the object's lifetime, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};
