#pragma once
// What every target shares: an invariant that does not hold is a crash the
// fuzzer keeps, with the broken promise in its report.

#include <cstdio>
#include <cstdlib>

#define PAGIRO_FUZZ_CHECK(condition)                                                              \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: broken invariant: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
