#pragma once

// How a fuzz target reports a broken property: a message and an abort, which libFuzzer turns
// into a saved crashing input.

#include <cstdio>
#include <cstdlib>

namespace kiv::fuzz {

[[noreturn]] inline void Fail(const char* pWhat)
{
    std::fprintf(stderr, "property broken: %s\n", pWhat);
    std::abort();
}

inline void Check(bool pHolds, const char* pWhat)
{
    if (!pHolds)
        Fail(pWhat);
}

} // namespace kiv::fuzz
