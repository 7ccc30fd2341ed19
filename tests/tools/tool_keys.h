#pragma once
// A minisign key pair as an operator makes it: by the minisign tool, without a
// password, in a temporary folder.
#include <string>

#include "tests/support/temp_folder.h"

class ToolKeys {
public:
    // Records a test failure when the tool cannot make the keys.
    ToolKeys();

    std::string SecretFile() const { return m_folder / "veltrin.key"; }
    std::string PublicFile() const { return m_folder / "veltrin.pub"; }
    // The base64 line of the public key file, as VELTRIN_MANIFEST_KEY takes it.
    std::string PublicLine() const;
    std::string Folder() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
};

// Runs command in a shell with nothing on its standard input; its exit status.
int Shell(const std::string& command);
