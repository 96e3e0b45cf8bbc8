// The choice, at run time, of the vector width for the few loops that gain
// from a wider one than the baseline x86-64 (SSE2) build can assume.
//
// Such a loop is written once, as an always-inline body over GCC vector
// types, and compiled three times: for the baseline, for x86-64-v3 (AVX2)
// and for x86-64-v4 (AVX-512), each a function of its own with the target's
// attribute; `dispatch` picks the one this processor runs. Every lane of a
// vector performs exactly the operations of one query, each rounded on its
// own (contraction into fused multiply-adds is off for all three, as for the
// whole library), so the three give the same bits; the tests run each level
// this processor supports and compare. Off x86-64 only the baseline exists.
#pragma once

#include <atomic>

namespace ondrivo::detail::simd {

enum class Level : int { baseline = 0, avx2 = 1, avx512 = 2 };

// The widest level this processor runs.
Level supported() noexcept;

// The level the loops run at: supported() unless `use` chose a lower one.
Level current() noexcept;

// Runs every dispatching loop at `level` from now on (for the tests, which
// compare the levels); a level above supported() is taken as supported().
// Returns the level in use before.
Level use(Level level) noexcept;

#if defined(__x86_64__) && defined(__GNUC__)
#define ONDRIVO_SIMD_LEVELS 1
#define ONDRIVO_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#define ONDRIVO_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#else
#define ONDRIVO_SIMD_LEVELS 0
#endif

// GCC's vectors of doubles, one register wide: 2 lanes (SSE2), 4 (AVX2), 8 (AVX-512).
typedef double Doubles2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));

// A vector with every lane v is -V{} + v: -0 + v is v for every double (where
// V{} + v, from +0, would turn -0 into +0).

// Calls the entry of the current level: `baseline`, `avx2` or `avx512`,
// three instances of one body.
template <class F, class... Args>
decltype(auto) dispatch(F* baseline, F* avx2, F* avx512, Args&&... args) {
    switch (current()) {
        case Level::avx512:
            return avx512(static_cast<Args&&>(args)...);
        case Level::avx2:
            return avx2(static_cast<Args&&>(args)...);
        case Level::baseline:
            break;
    }
    return baseline(static_cast<Args&&>(args)...);
}

}  // namespace ondrivo::detail::simd
