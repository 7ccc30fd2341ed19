#pragma once
// A broken promise found by a target: libFuzzer keeps the input that led to the
// abort. Unlike assert it stays on whatever the build type.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                   \
    do {                                                                              \
        if (!(condition)) {                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, \
                         #condition, what);                                           \
            std::abort();                                                             \
        }                                                                             \
    } while (false)
