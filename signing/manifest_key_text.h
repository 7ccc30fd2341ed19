#pragma once
// The text of the key an executable was built to trust (the base64 line of a
// minisign ".pub" file), or empty. Each executable links exactly one definition:
// the program the one its build was configured with, a test build its own.
#include <string_view>

std::string_view ManifestKeyText();
