#pragma once
// Names for rows of parameterised tests, made from their labels.
#include <string>

// The label with every character that Google Test does not allow in a test name
// replaced by '_'.
std::string TestNameFromLabel(const std::string& label);
