#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, ending in "/".
    const std::string& Path() const { return m_path; }
    // Path() + relative.
    std::string operator/(const std::string& relative) const { return m_path + relative; }

private:
    std::string m_path;
};

// Small file helpers for tests.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// The names of what folder holds, sorted.
std::vector<std::string> NamesIn(const std::string& folder);
// The lines of the file at path, none when there is no file.
std::vector<std::string> LinesOfFile(const std::string& path);
