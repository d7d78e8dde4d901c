// A broken promise found by a harness: say which, then stop the way a
// sanitizer does, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define LUMEQ_FUZZ_CHECK(condition, what)                                                           \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: broken: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)
