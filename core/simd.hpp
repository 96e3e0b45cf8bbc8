// The choice, at run time, of the vector width for the few loops that gain
// from a wider one than the architecture's baseline build can assume.
//
// Such a loop is written once, as an always-inline body over GCC vector
// types, and compiled once per level of this architecture, each a function
// of its own with the level's target attribute; `dispatch` picks the one
// this processor runs. Every lane of a vector performs exactly the
// operations of one query, each rounded on its own (contraction into fused
// multiply-adds is off for every level, as for the whole library), so the
// levels give the same bits; the tests run each level this processor
// supports and compare.
//
// The levels of each architecture:
//
//   architecture | levels (entries, in this order)            | lanes of a double vector
//   -------------+---------------------------------------------+-------------------------
//   x86-64       | baseline (SSE2), avx2 (x86-64-v3),          | 2, 4, 8
//                | avx512 (x86-64-v4)                          |
//   aarch64      | baseline (NEON, which every aarch64 has)    | 2
//   other        | baseline (whatever the compiler makes of it)| -
//
// A loop lists its entries once, with ONDRIVO_SIMD_ENTRIES(baseline, avx2,
// avx512): the names of the levels this architecture lacks are dropped
// there, so the wider entries need only exist where their level does
// (inside `#if ONDRIVO_SIMD_X86_64`). A new architecture adds a row here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ondrivo::detail::simd {

#if defined(__x86_64__) && defined(__GNUC__)
#define ONDRIVO_SIMD_X86_64 1
#define ONDRIVO_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#define ONDRIVO_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#define ONDRIVO_SIMD_ENTRIES(baseline, avx2, avx512) {&baseline, &avx2, &avx512}
enum class Level : int { baseline = 0, avx2 = 1, avx512 = 2 };
inline constexpr Level levels[] = {Level::baseline, Level::avx2, Level::avx512};
inline constexpr const char* level_names[] = {"x86-64 baseline (SSE2)", "AVX2", "AVX-512"};
#else
#define ONDRIVO_SIMD_X86_64 0
#define ONDRIVO_SIMD_ENTRIES(baseline, avx2, avx512) {&baseline}
enum class Level : int { baseline = 0 };
inline constexpr Level levels[] = {Level::baseline};
#if defined(__aarch64__)
inline constexpr const char* level_names[] = {"aarch64 baseline (NEON)"};
#else
inline constexpr const char* level_names[] = {"scalar baseline"};
#endif
#endif

inline constexpr std::size_t level_count = sizeof(levels) / sizeof(levels[0]);
// A level is its entry's index in every table.
static_assert(sizeof(level_names) / sizeof(level_names[0]) == level_count);
static_assert([] {
    for (std::size_t i = 0; i < level_count; ++i) {
        if (static_cast<std::size_t>(levels[i]) != i) return false;
    }
    return true;
}());

// The level's name, for messages.
constexpr const char* name(Level level) noexcept { return level_names[static_cast<int>(level)]; }

// The widest level this processor runs.
Level supported() noexcept;

// The level the loops run at: supported() unless `use` chose a lower one.
Level current() noexcept;

// Runs every dispatching loop at `level` from now on (for the tests, which
// compare the levels); a level above supported() is taken as supported().
// Returns the level in use before.
Level use(Level level) noexcept;

// GCC's vectors of doubles, one register wide: 2 lanes (SSE2, NEON), 4 (AVX2), 8 (AVX-512).
typedef double Doubles2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));

// A vector with every lane v is -V{} + v: -0 + v is v for every double (where
// V{} + v, from +0, would turn -0 into +0).

// The entries of one loop, one per level of this architecture, in the
// order of `levels`; written as ONDRIVO_SIMD_ENTRIES(...).
template <class F>
using Entries = std::array<F*, level_count>;

// Calls the entry of the current level.
template <class F, class... Args>
decltype(auto) dispatch(const Entries<F>& entries, Args&&... args) {
    return entries[static_cast<std::size_t>(current())](static_cast<Args&&>(args)...);
}

// Eight doubles from `values` into `out`, past the caches where the
// processor has stores that do so (`out` aligned to 16 bytes); then
// stream_fence() before the values are needed by anyone else.
inline void stream_eight(const double* values, double* out) noexcept {
#if defined(__SSE2__)
    for (std::size_t j = 0; j < 8; j += 2) _mm_stream_pd(out + j, _mm_loadu_pd(values + j));
#else
    for (std::size_t j = 0; j < 8; ++j) out[j] = values[j];
#endif
}

// The streamed values are in place before anything after this runs.
inline void stream_fence() noexcept {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace ondrivo::detail::simd
