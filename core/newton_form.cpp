/*
 * Computes derivatives of orders 1 to 3 of the Newton form, with each query's Taylor terms kept in
 * vector registers. newton_form_low_derivatives packs its arguments into a Job and fixes the order
 * as a template argument. low_dispatch then runs the entry for the instruction set that
 * simd::dispatch selects at run time. low_all feeds groups of queries to low_group, which runs the
 * generalized Horner recurrence in each lane, and scales each d_K by K!. Every lane performs the
 * operations of newton_form_derivative_block, so the results do not depend on the width.
 */
#include <cstring>

#include "core/newton_form.hpp"
#include "core/simd.hpp"

namespace ondrivo::detail {

namespace {

using simd::Doubles2;
using simd::Doubles4;
using simd::Doubles8;

// Holds the call's arguments in one value so they pass through the dispatch unchanged. m is the
// coefficient count and n the query count.
struct Job {
    const double* z;
    const double* c;
    std::size_t m;
    const ScaledFactorial* factorial;
    const double* xs;
    double* out;
    std::size_t n;
};

// One group of width * chains queries: the order-K terms of each, written
// to dk. The first K steps and the last K take the window term by term; the
// steps between update every term.
template <class V, std::size_t chains, std::size_t K>
[[gnu::always_inline]] inline void low_group(const Job& job, const double* q, double* dk) noexcept {
    constexpr std::size_t width = sizeof(V) / sizeof(double);
    const double* z = job.z;
    const double* c = job.c;
    const std::size_t m = job.m;
    const V top = -V{} + c[m - 1];  // a broadcast: -0 + v is v, -0 included
    V qs[chains];
    V d[K + 1][chains];
    for (std::size_t ch = 0; ch < chains; ++ch) {
        std::memcpy(&qs[ch], q + ch * width, sizeof(V));
        d[0][ch] = top;
        for (std::size_t j = 1; j <= K; ++j) d[j][ch] = top - top;  // set on the term's first step
    }
    // Handles the steps whose window is narrower than 1 .. K. In the first K steps the terms above
    // s do not exist yet; in the last K steps the low terms no longer reach d_K. For m = 6 and K =
    // 2, steps 1 and 2 run here with hi = s, step 3 takes the middle loop, step 4 updates d_1 and
    // d_2, and step 5 updates only d_2.
    const auto edge_step = [&](std::size_t s) __attribute__((always_inline)) {
        const std::size_t lo = derivative_window_low(m, K, s);
        const std::size_t hi = s < K ? s : K;
        const double node = z[m - s - 1];
        V t[chains];
        for (std::size_t ch = 0; ch < chains; ++ch) t[ch] = qs[ch] - node;
        for (std::size_t j = K; j >= 1; --j) {
            if (j > hi || j < lo) continue;
            for (std::size_t ch = 0; ch < chains; ++ch) {
                d[j][ch] = j == s ? d[j - 1][ch] : d[j][ch] * t[ch] + d[j - 1][ch];  // s: the term's first step
            }
        }
        if (lo == 0) {
            const double coefficient = c[m - s - 1];
            for (std::size_t ch = 0; ch < chains; ++ch) d[0][ch] = d[0][ch] * t[ch] + coefficient;
        }
    };
    std::size_t s = 1;
    for (; s < m && s <= K; ++s) edge_step(s);
    for (; s + K < m; ++s) {  // lo = 0 and hi = K
        const double node = z[m - s - 1];
        const double coefficient = c[m - s - 1];
        V t[chains];
        for (std::size_t ch = 0; ch < chains; ++ch) t[ch] = qs[ch] - node;
        for (std::size_t j = K; j >= 1; --j) {
            for (std::size_t ch = 0; ch < chains; ++ch) d[j][ch] = d[j][ch] * t[ch] + d[j - 1][ch];
        }
        for (std::size_t ch = 0; ch < chains; ++ch) d[0][ch] = d[0][ch] * t[ch] + coefficient;
    }
    for (; s < m; ++s) edge_step(s);
    // Only d_K leaves the group; the lower terms were intermediates.
    for (std::size_t ch = 0; ch < chains; ++ch) std::memcpy(dk + ch * width, &d[K][ch], sizeof(V));
}

// Every query in groups; the last group repeats its last query in the lanes
// it has no query for.
template <class V, std::size_t chains, std::size_t K>
[[gnu::always_inline]] inline void low_all(const Job& job) noexcept {
    constexpr std::size_t lanes = sizeof(V) / sizeof(double) * chains;
    double q[lanes];
    double dk[lanes];
    for (std::size_t i = 0; i < job.n; i += lanes) {
        const std::size_t count = job.n - i < lanes ? job.n - i : lanes;
        // With 8 lanes and n = 10, the second group holds xs[8] and xs[9] and fills lanes 2 to 7
        // with xs[9], so every lane computes an ordinary value; only count results are stored.
        for (std::size_t l = 0; l < lanes; ++l) q[l] = job.xs[i + (l < count ? l : count - 1)];
        low_group<V, chains, K>(job, q, dk);
        for (std::size_t l = 0; l < count; ++l) job.out[i + l] = job.factorial->times(dk[l]);
    }
}

template <std::size_t K>
void low_baseline(const Job& job) noexcept {
    low_all<Doubles2, 2, K>(job);
}
#if ONDRIVO_SIMD_X86_64
template <std::size_t K>
ONDRIVO_TARGET_AVX2 void low_avx2(const Job& job) noexcept {
    low_all<Doubles4, 2, K>(job);
}
template <std::size_t K>
ONDRIVO_TARGET_AVX512 void low_avx512(const Job& job) noexcept {
    // Eight doubles by four chains gives 32 queries per group.
    low_all<Doubles8, 4, K>(job);
}
#endif

template <std::size_t K>
constexpr simd::Entries<decltype(low_baseline<K>)> low_entries = ONDRIVO_SIMD_ENTRIES(low_baseline<K>, low_avx2<K>, low_avx512<K>);

template <std::size_t K>
void low_dispatch(const Job& job) noexcept {
    simd::dispatch(low_entries<K>, job);
}

}  // namespace

void newton_form_low_derivatives(std::span<const double> z, std::span<const double> c, std::size_t order,
                                 const ScaledFactorial& factorial, std::span<const double> xs,
                                 std::span<double> out) noexcept {
    const Job job{z.data(), c.data(), c.size(), &factorial, xs.data(), out.data(), xs.size()};
    // The order becomes a template argument, so the term arrays and step loops are sized at
    // compile time.
    switch (order) {
        case 1:
            return low_dispatch<1>(job);
        case 2:
            return low_dispatch<2>(job);
        default:
            return low_dispatch<3>(job);
    }
}

}  // namespace ondrivo::detail
