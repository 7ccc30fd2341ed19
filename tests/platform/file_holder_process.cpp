/*
 * Starts the helper program and waits for its "ready" line, so a constructed FileHolder means that
 * the file is already held.
 */
#include "tests/platform/file_holder_process.h"

#include <stdexcept>

std::string FileHolderHelperPath() { return VELTRIN_FILE_HOLDER_HELPER; }

FileHolder::FileHolder(const std::string& how, const std::string& path)
    : FileHolder(FileHolderHelperPath(), how, path) {}

FileHolder::FileHolder(const std::string& program, const std::string& how,
                       const std::string& path)
    : m_process({program, how, path}) {
    // ReadLine gives an empty string when the helper exits early, so a helper that failed ends up
    // here too.
    if (m_process.ReadLine() != "ready") throw std::runtime_error("helper could not hold " + path);
}
