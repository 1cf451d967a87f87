#pragma once
// Checks a fuzz target makes on what a decoder returned: a broken promise
// aborts, so the fuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

#define VELMARA_FUZZ_CHECK(condition)                                                      \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
