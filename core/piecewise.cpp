// The bisection of many queries at once and the order test of a fit's knots,
// at the processor's vector width; the threads' segment hints and the
// generations of knot searches.

#include "core/piecewise.hpp"

#include <cstring>

#include "core/simd.hpp"

#if ONDRIVO_SIMD_X86_64
#include <immintrin.h>
#endif

namespace ondrivo::detail {

#if ONDRIVO_SEGMENT_HINT
ONDRIVO_INITIAL_EXEC constinit thread_local SegmentHint segment_hint;
#endif

std::uint64_t next_search_generation() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

void bisect_wide_baseline(const double* x, std::size_t n, const double* q, std::size_t* s) noexcept {
    for (std::size_t g = 0; g < wide_block; g += 8) bisect_segments<8>(x, n, q + g, s + g);
}

#if ONDRIVO_SIMD_X86_64
// The halvings of bisect_segments, each lane of a vector one query: the probe
// base + half is loaded by a gather, compared (x <= q, false for NaN on
// either side, as in the scalar loop) and taken into the base where it held.
// Sixteen vectors go through each halving together, so that their gathers
// overlap. (AVX2's gathers of four are no faster here than the scalar
// loads of the baseline, which that level therefore keeps.)
ONDRIVO_TARGET_AVX512 void bisect_wide_avx512(const double* x, std::size_t n, const double* q,
                                              std::size_t* s) noexcept {
    constexpr std::size_t groups = wide_block / 8;
    __m512d query[groups];
    __m512i base[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        query[g] = _mm512_loadu_pd(q + 8 * g);
        base[g] = _mm512_setzero_si512();
    }
    for (std::size_t len = n; len > 1; len -= len / 2) {
        const __m512i half = _mm512_set1_epi64(static_cast<long long>(len / 2));
        for (std::size_t g = 0; g < groups; ++g) {
            const __m512i probe = _mm512_add_epi64(base[g], half);
            const __m512d knot = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, probe, x, 8);
            const __mmask8 held = _mm512_cmp_pd_mask(knot, query[g], _CMP_LE_OQ);
            base[g] = _mm512_mask_mov_epi64(base[g], held, probe);
        }
    }
    const __m512i last = _mm512_set1_epi64(static_cast<long long>(n - 2));
    for (std::size_t g = 0; g < groups; ++g) {
        _mm512_storeu_si512(s + 8 * g, _mm512_mask_min_epu64(base[g], 0xFF, base[g], last));
    }
}
#endif

constexpr simd::Entries<decltype(bisect_wide_baseline)> bisect_wide_entries =
    ONDRIVO_SIMD_ENTRIES(bisect_wide_baseline, bisect_wide_baseline, bisect_wide_avx512);

// increasing_numbers at each level: whole blocks of order_block pairs, each
// block's comparisons gathered into one mask that is tested once, then the
// pairs after the last whole block one by one.
constexpr std::size_t order_block = 1024;

bool increasing_numbers_rest(const double* x, std::size_t i, std::size_t n) noexcept {
    for (; i < n; ++i) {
        if (!(x[i - 1] < x[i])) return false;
    }
    return true;
}

bool increasing_numbers_baseline(const double* x, std::size_t n) noexcept {
    typedef double Pair __attribute__((vector_size(16)));
    typedef long long Mask __attribute__((vector_size(16)));
    std::size_t i = 1;
    for (; i + order_block <= n; i += order_block) {
        Mask ok = {-1, -1};
        for (std::size_t j = i; j < i + order_block; j += 4) {
            Pair a0, b0, a1, b1;
            std::memcpy(&a0, x + j, sizeof a0);
            std::memcpy(&b0, x + j - 1, sizeof b0);
            std::memcpy(&a1, x + j + 2, sizeof a1);
            std::memcpy(&b1, x + j + 1, sizeof b1);
            ok &= (b0 < a0) & (b1 < a1);
        }
        if (ok[0] == 0 || ok[1] == 0) return false;
    }
    return increasing_numbers_rest(x, i, n);
}
#if ONDRIVO_SIMD_X86_64
ONDRIVO_TARGET_AVX2 bool increasing_numbers_avx2(const double* x, std::size_t n) noexcept {
    std::size_t i = 1;
    for (; i + order_block <= n; i += order_block) {
        __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        for (std::size_t j = i; j < i + order_block; j += 8) {
            const __m256d lt0 = _mm256_cmp_pd(_mm256_loadu_pd(x + j - 1), _mm256_loadu_pd(x + j), _CMP_LT_OQ);
            const __m256d lt1 = _mm256_cmp_pd(_mm256_loadu_pd(x + j + 3), _mm256_loadu_pd(x + j + 4), _CMP_LT_OQ);
            ok = _mm256_and_pd(ok, _mm256_and_pd(lt0, lt1));
        }
        if (_mm256_movemask_pd(ok) != 0xF) return false;
    }
    return increasing_numbers_rest(x, i, n);
}
ONDRIVO_TARGET_AVX512 bool increasing_numbers_avx512(const double* x, std::size_t n) noexcept {
    std::size_t i = 1;
    for (; i + order_block <= n; i += order_block) {
        __mmask8 ok = 0xFF;
        for (std::size_t j = i; j < i + order_block; j += 16) {
            ok &= _mm512_cmp_pd_mask(_mm512_loadu_pd(x + j - 1), _mm512_loadu_pd(x + j), _CMP_LT_OQ);
            ok &= _mm512_cmp_pd_mask(_mm512_loadu_pd(x + j + 7), _mm512_loadu_pd(x + j + 8), _CMP_LT_OQ);
        }
        if (ok != 0xFF) return false;
    }
    return increasing_numbers_rest(x, i, n);
}
#endif

constexpr simd::Entries<decltype(increasing_numbers_baseline)> increasing_numbers_entries =
    ONDRIVO_SIMD_ENTRIES(increasing_numbers_baseline, increasing_numbers_avx2, increasing_numbers_avx512);

}  // namespace

void bisect_wide(const double* x, std::size_t n, const double* q, std::size_t* s) noexcept {
    simd::dispatch(bisect_wide_entries, x, n, q, s);
}

bool increasing_numbers(const double* x, std::size_t n) noexcept {
    return simd::dispatch(increasing_numbers_entries, x, n);
}

}  // namespace ondrivo::detail
