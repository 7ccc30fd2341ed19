/*
 * Works byte by byte, so "a-b" and "a b" both become "a_b".
 */
#include "tests/support/test_name.h"

#include <cctype>

std::string TestNameFromLabel(const std::string& label) {
    std::string name = label;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}
