/*
 * Changes variables in each environment a process has, two on Windows, and builds a scope guard on
 * that. The constructor saves the old value before it sets the new one, and the destructor writes
 * it back or removes the variable.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>
#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include "platform/win32/win32_text.h"
#endif

void SetEnvironmentValue(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    ::_putenv_s(name.c_str(), value.c_str());
    ::SetEnvironmentVariableW(platform::Widen(name).c_str(), platform::Widen(value).c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void RemoveEnvironmentValue(const std::string& name) {
#if defined(_WIN32)
    // An empty value removes the variable from the C library's environment.
    ::_putenv_s(name.c_str(), "");
    ::SetEnvironmentVariableW(platform::Widen(name).c_str(), nullptr);
#else
    ::unsetenv(name.c_str());
#endif
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : m_name(std::move(name)) {
    // Copied before the set, which may invalidate getenv's pointer. A null result leaves
    // m_hadValue false, so an unset variable ends unset, not empty.
    if (const char* old = std::getenv(m_name.c_str())) {
        m_hadValue = true;
        m_oldValue = old;
    }
    SetEnvironmentValue(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_hadValue)
        SetEnvironmentValue(m_name, m_oldValue);
    else
        RemoveEnvironmentValue(m_name);
}
