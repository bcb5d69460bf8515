#pragma once

#include <cstdio>
#include <cstdlib>

namespace lendvault::fuzz {

// A failed check aborts, which the fuzzer reports with the input that did it.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

} // namespace lendvault::fuzz
