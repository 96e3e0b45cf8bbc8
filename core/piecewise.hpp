// The machinery that the piecewise families (linear, step, quadratic, cubic
// spline) share: the checks of a fit on strictly increasing knots, the sort
// of data given in any order, the segment searches, and one evaluation loop
// for a single query and for a batch. A family supplies only the value of
// its piece at a query and its rules at the ends; everything here is
// written once.
//
// Knots x[0] < x[1] < ... < x[n-1], n >= 2, segment s = [x[s], x[s+1]],
// 0 <= s <= n-2. Every search below answers a segment index that is valid
// for every query, NaN and queries outside [x[0], x[n-1]] included, and
// reads only x[0 .. n-1]; so does a knot array that holds NaN (a fit lets
// NaN through, since no comparison with NaN violates the order).
//
// Costs: the equal-spacing index O(1); bisection O(log n), also for a block
// of queries searched in lockstep, and on a grid of at least 2^17 knots a
// bucket table that finds the same segment in O(1) for evenly spread knots,
// its storage taken by the fit and filled by the first batch large enough to
// gain from it; the forward cursors O(n + m) for a non-decreasing batch of m
// queries, and O(m log(n/m)) over knots without NaN. Evaluation allocates
// nothing; when the fit finds no memory for the table, the searches bisect.
// The fit helpers throw std::bad_alloc for an impossible size.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "simd.hpp"

// Whether a thread can keep a segment hint: only where a thread-local
// variable needs no allocation at a thread's first use, which could fail.
// On ELF it lives in the library's static TLS block (the initial-exec model:
// set aside by the loader, reached without a call into it). GCC's
// thread_local on Windows is emulated, allocating at a thread's first use
// and aborting when that fails: there single queries go without the hint.
#if defined(__GNUC__) && defined(__ELF__)
#define ONDRIVO_SEGMENT_HINT 1
#define ONDRIVO_INITIAL_EXEC [[gnu::tls_model("initial-exec")]]
#else
#define ONDRIVO_SEGMENT_HINT 0
#endif

namespace ondrivo::detail {

// ---- fit ----------------------------------------------------------------------

inline constexpr const char* not_increasing_text = "x values must be strictly increasing";

// The checks of a fit on knots that must already be strictly increasing, in
// their order: equal lengths, at least `min_points` points (else the fixed
// text `too_few`), then x[i-1] < x[i] for every neighbouring pair, where a
// comparison with NaN is no violation.
inline Status check_increasing_fit(std::span<const double> x, std::span<const double> y, std::size_t min_points,
                                   const char* too_few) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.size() < min_points) return Status::fixed(too_few);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] >= x[i]) return Status::fixed(not_increasing_text);
    }
    return Status::success();
}

// Whether x[i-1] < x[i] for every i of x[0 .. n), which fails for knots out
// of order and for NaN among them alike (n < 2: true, whatever the knot):
// one comparison per pair, the pairs side by side at the processor's width,
// in blocks of 1024 pairs (a failing block ends the scan), the pairs after
// the last whole block one by one. The same answer at every width.
bool increasing_numbers(const double* x, std::size_t n) noexcept;

// Whether an array of this capacity is kept for n values by a refit: at
// least n, at most twice that (a fit of about the same size is spared an
// allocation and its fresh pages; a much larger array is let go).
inline bool keeps_storage(std::size_t capacity, std::size_t n) noexcept { return capacity >= n && capacity / 2 <= n; }

// count * per, or std::bad_alloc when no vector of T could hold that many.
template <class T>
std::size_t checked_count(std::size_t count, std::size_t per) {
    const std::size_t limit = std::vector<T>().max_size();
    if (per != 0 && count > limit / per) throw std::bad_alloc();
    return count * per;
}

// Sorts x, and y (as long) along with it, by x when x is not strictly
// increasing: an index permutation sorted by x, then one gather of each
// array. Equal values keep their order (the caller refuses them afterwards,
// in any order); the sort runs in place, with no buffer to obtain. For x
// without NaN. Throws std::bad_alloc, x and y unchanged, when the
// permutation or the gathered arrays find no memory.
inline void sort_by_x(std::vector<double>& x, std::vector<double>& y) {
    const std::size_t n = x.size();
    bool increasing = true;
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] >= x[i]) {
            increasing = false;
            break;
        }
    }
    if (increasing) return;
    std::vector<std::size_t> perm(n);
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    std::sort(perm.begin(), perm.end(),
              [&x](std::size_t a, std::size_t b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
    std::vector<double> sorted_x(n);
    std::vector<double> sorted_y(n);
    for (std::size_t k = 0; k < n; ++k) {
        sorted_x[k] = x[perm[k]];
        sorted_y[k] = y[perm[k]];
    }
    x = std::move(sorted_x);
    y = std::move(sorted_y);
}

// ---- equal-spacing index ------------------------------------------------------

// The segment of q on an equally spaced grid, from f = floor((q - x0) * inv_step)
// (subtract, multiply, floor):
//   f <= 0 or NaN (q <= x[0], q NaN)   ->  0
//   0 < f < limit                      ->  min(f, last)
//   f >= limit (q far above, +inf)     ->  min(limit, last)
// `limit` is exactly representable and below 2^63, so the conversion is
// defined for every q; `last` is at most n-2. The index is the floor of a
// rounded product, so a query within rounding of a knot may land on either
// side of it. Computed without a branch: with v = (q - x0) * inv_step and the
// integer cap L = min(limit, last), the index is 0 unless v > 0, and then
// floor(min(v, L)) = min(floor(v), L), which truncation gives for a
// non-negative number.
class UniformIndex {
public:
    UniformIndex(double x0, double inv_step, double limit, std::size_t last) noexcept
        : x0_(x0), inv_step_(inv_step), cap_(std::min(limit, static_cast<double>(last))) {}

    std::size_t operator()(double q) const noexcept {
        const double v = (q - x0_) * inv_step_;
        const double capped = v > 0.0 ? std::min(v, cap_) : 0.0;
        return static_cast<std::size_t>(static_cast<std::int64_t>(capped));
    }

private:
    double x0_;
    double inv_step_;
    double cap_;  // an integer below 2^63
};

// The limit of the index when a family states none: 2^53, above any grid a
// machine can hold.
inline constexpr double no_index_limit = 9007199254740992.0;

// ---- bisection ------------------------------------------------------------------

// Segment search by bisection, the segment with x[s] <= q < x[s+1], clamped
// to the segments there are:
//   q < x[1] (q < x[0] and NaN included)   ->  0
//   x[k] <= q < x[k+1], 1 <= k <= n-3      ->  k      (a knot hit x[k] == q gives k)
//   q >= x[n-2]                            ->  n-2
// that is clamp(upper_bound(x, q) - 1, 0, n-2). The loop has no branch on the
// data: it halves the window [base, base + len) by a conditional move, and
// the probe base + half always lies inside [0, n). It searches B queries at
// once, walking down the halvings together so that their independent loads
// overlap; the window lengths depend on n alone, so each query gets exactly
// the index it would get on its own.
//
// With NaN among the knots a probe on NaN fails like a knot above q, and
// the result stays in [0, n-2]. The raw base b before the clamp keeps two
// facts for any outcome of the probes: b = 0 or x[b] <= q (the base moves
// only onto a probe that held), and b = n-1 or not x[b+1] <= q (the window
// always ends at n, at a failed probe, or one past a failed probe in its
// last place; the last halving, of length 2, probes b+1). So the segment
// found holds q, or has a NaN end, or is an end segment for q outside the
// knots: it never yields a finite value from the wrong place.
template <std::size_t B>
void bisect_segments(const double* x, std::size_t n, const double* q, std::size_t* s) noexcept {
    std::size_t base[B] = {};
    for (std::size_t len = n; len > 1; len -= len / 2) {
        const std::size_t half = len / 2;
        for (std::size_t j = 0; j < B; ++j) base[j] = (x[base[j] + half] <= q[j]) ? base[j] + half : base[j];
    }
    for (std::size_t j = 0; j < B; ++j) s[j] = std::min(base[j], n - 2);
}

inline std::size_t bisect_segment(const double* x, std::size_t n, double q) noexcept {
    std::size_t s;
    bisect_segments<1>(x, n, &q, &s);
    return s;
}

// The same for wide_block queries at once, at the processor's vector width
// (the lanes of a vector probe with one gather per halving); the same
// segments at every width.
inline constexpr std::size_t wide_block = 128;
void bisect_wide(const double* x, std::size_t n, const double* q, std::size_t* s) noexcept;

// For B queries at once, the number of leading knots of x[0 .. len) below
// q (`strict`) or at most q: the bisection above, whose last base is the
// last knot that passes (or 0), plus that knot when it passes. For knots
// without NaN, which pass as a prefix.
template <std::size_t B, bool strict>
void count_passing(const double* x, std::size_t len, const double* q, std::size_t* count) noexcept {
    const auto passes = [](double knot, double v) { return strict ? knot < v : knot <= v; };
    if (len == 0) {
        for (std::size_t j = 0; j < B; ++j) count[j] = 0;
        return;
    }
    std::size_t base[B] = {};
    for (std::size_t l = len; l > 1; l -= l / 2) {
        const std::size_t half = l / 2;
        for (std::size_t j = 0; j < B; ++j) base[j] = passes(x[base[j] + half], q[j]) ? base[j] + half : base[j];
    }
    for (std::size_t j = 0; j < B; ++j) count[j] = base[j] + static_cast<std::size_t>(passes(x[base[j]], q[j]));
}

// ---- the bucket table of a large grid -------------------------------------------

// For knots that are all numbers, u = the number of knots <= q (so that the
// segment is clamp(u - 1, 0, n-2), bisection's answer) from a table instead
// of a bisection over the whole array, which for a grid beyond the caches
// costs one dependent miss per halving. The range [x[0], x[n-1]] is cut into
// K = n buckets, bucket(q) = floor((q - x[0]) * scale) clamped to [0, K-1]
// (NaN to 0), and start[k] counts the knots whose bucket is below k. The
// bucket is a monotone function of q (a subtraction, a multiplication by a
// positive number and a floor each keep the order), so for a query in bucket
// k every knot of a lower bucket is below q and every knot of a higher one
// above it: u lies in [start[k], start[k+1]], and only the knots of bucket k
// are compared with q. That holds whatever the rounding; only the cost
// depends on how evenly the knots spread (a clustered grid searches larger
// buckets by bisection, never worse than O(log n)).
//   q < x[0], -inf   ->  bucket 0, u = 0
//   q >= x[n-1], inf ->  bucket K-1, u = n
class BucketIndex {
public:
    // Below this many knots the whole array sits in the caches and plain
    // bisection is as fast; the table would only lengthen the fit.
    static constexpr std::size_t min_knots = std::size_t{1} << 17;

    BucketIndex() noexcept = default;
    BucketIndex(const BucketIndex&) = delete;
    BucketIndex& operator=(const BucketIndex&) = delete;
    BucketIndex(BucketIndex&& other) noexcept { *this = std::move(other); }
    BucketIndex& operator=(BucketIndex&& other) noexcept {
        if (this != &other) {
            delete[] start_;
            x0_ = other.x0_;
            scale_ = other.scale_;
            last_ = other.last_;
            knots_ = std::exchange(other.knots_, 0);
            filled_ = std::exchange(other.filled_, false);
            start_ = std::exchange(other.start_, nullptr);
        }
        return *this;
    }
    ~BucketIndex() { delete[] start_; }

    // Storage for the table of n knots, taken and not filled (pages that are
    // never written cost no memory); none when n is below min_knots or above
    // what the entries count, or when memory is short (the searches then
    // bisect, with the same answers).
    static BucketIndex storage_for(std::size_t n) noexcept {
        BucketIndex index;
        if (n < min_knots || n > UINT32_MAX) return index;
        index.start_ = new (std::nothrow) std::uint32_t[n + 1];
        if (index.start_) index.knots_ = n;
        return index;
    }
    // The number of knots the storage is for (0: none).
    std::size_t knots() const noexcept { return knots_; }

    // Fills the table for strictly increasing knots without NaN, as many as
    // the storage is for; false, and the table stays empty, when the range
    // gives no finite positive scale. Allocates nothing.
    bool fill(std::span<const double> x) noexcept {
        const std::size_t n = x.size();
        if (knots_ == 0 || n != knots_) return false;
        const double scale = static_cast<double>(n) / (x[n - 1] - x[0]);
        if (!(scale > 0.0) || std::isinf(scale)) return false;
        x0_ = x[0];
        scale_ = scale;
        last_ = static_cast<double>(n - 1);
        // Without a branch on the data: knot i leaves i + 1 in the entry
        // after its bucket, so that the last knot of bucket b leaves the
        // number of knots in buckets up to b there; a running maximum then
        // carries that count over the empty buckets after it.
        std::uint32_t* start = start_;
        std::fill_n(start, n + 1, std::uint32_t{0});
        for (std::size_t i = 0; i < n; ++i) start[bucket(x[i]) + 1] = static_cast<std::uint32_t>(i + 1);
        for (std::size_t k = 1; k <= n; ++k) start[k] = std::max(start[k], start[k - 1]);
        filled_ = true;
        return true;
    }

    bool empty() const noexcept { return !filled_; }

    // The knots of q's bucket, [lo, hi): those <= q among them and all
    // before them are the knots <= q.
    struct Bucket {
        std::size_t lo, hi;
    };
    Bucket bucket_of(double q) const noexcept {
        const std::size_t k = bucket(q);
        return {start_[k], start_[k + 1]};
    }

    // The number of knots <= q, for q not NaN.
    std::size_t count(const double* x, double q) const noexcept { return count_in(x, q, bucket_of(q)); }

    // The same from q's bucket.
    static std::size_t count_in(const double* x, double q, Bucket b) noexcept {
        std::size_t lo = b.lo;
        std::size_t hi = b.hi;
        // No branch depends on a knot, so that the loads of the following
        // queries need not wait for this one's: bisect a large bucket by
        // selections, then count the few knots left.
        while (hi - lo > 4) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const bool below = x[mid] <= q;
            lo = below ? mid + 1 : lo;
            hi = below ? hi : mid;
        }
        std::size_t u = lo;
        for (std::size_t i = lo; i < hi; ++i) u += static_cast<std::size_t>(x[i] <= q);
        return u;
    }

private:
    // floor((q - x0) * scale) clamped to [0, K-1], NaN to 0; as in
    // UniformIndex, the floor of a number clamped to [0, K-1] is its
    // truncation.
    std::size_t bucket(double q) const noexcept {
        const double v = (q - x0_) * scale_;
        return static_cast<std::size_t>(static_cast<std::int64_t>(v > 0.0 ? std::min(v, last_) : 0.0));
    }

    double x0_ = 0.0;
    double scale_ = 0.0;
    double last_ = 0.0;
    std::size_t knots_ = 0;
    bool filled_ = false;
    // Owned (a plain pointer, so that the cores holding a table keep a
    // standard layout); not filled until fill.
    std::uint32_t* start_ = nullptr;
};

// The segment a thread found last by bisection for one query (eval), with
// the generation of the search it was found in: a hint for the thread's
// next query. A generation stands for one set of knots (a copy of a search
// has the same knots and shares it; a search moved from has none and takes
// 0, which no hint of a segment has), so it alone says which knots the
// segment belongs to. Each thread has its own; nothing is shared.
struct SegmentHint {
    std::uint64_t generation = 0;
    std::size_t segment = 0;
};
#if ONDRIVO_SEGMENT_HINT
ONDRIVO_INITIAL_EXEC extern constinit thread_local SegmentHint segment_hint;
#endif

// A number no other knot search has had in this process.
std::uint64_t next_search_generation() noexcept;

// What a fit learns about its knots for the searches: whether they are all
// numbers (then the order is total, so the cursors may skip ahead and the
// bucket table applies), the bucket table of a large grid, and a generation
// that every new set of knots (a fit, an update, an insertion) renews, which
// keys the threads' hints.
//
// The fit takes the table's storage (unfilled, so that it costs the fit
// next to nothing); the first batch that gains from the table fills it, so
// that no batch allocates. Readers on several threads may ask at once: the
// first claims the filling by a compare-and-swap, the others bisect until
// it is done, and a reader that sees the table filled sees it whole
// (release, acquire). A copy takes storage of its own and fills it when
// asked; the storage is freed with its search.
class KnotSearch {
public:
    KnotSearch() noexcept = default;
    KnotSearch(const KnotSearch& other) noexcept
        : ordered_(other.ordered_),
          generation_(other.generation_),
          table_(BucketIndex::storage_for(other.table_.knots())) {}
    KnotSearch(KnotSearch&& other) noexcept
        : ordered_(std::exchange(other.ordered_, false)),
          generation_(std::exchange(other.generation_, 0)),
          table_(std::move(other.table_)),
          state_(other.state_.exchange(unfilled)) {}
    KnotSearch& operator=(const KnotSearch& other) noexcept {
        if (this != &other) *this = KnotSearch(other);
        return *this;
    }
    KnotSearch& operator=(KnotSearch&& other) noexcept {
        if (this != &other) {
            ordered_ = std::exchange(other.ordered_, false);
            generation_ = std::exchange(other.generation_, 0);
            table_ = std::move(other.table_);
            state_.store(other.state_.exchange(unfilled));
        }
        return *this;
    }

    static KnotSearch of(std::span<const double> x) noexcept {
        return of(x, std::none_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }));
    }
    // The same, for knots whose fit has already told whether all are numbers.
    static KnotSearch of(std::span<const double> x, bool numbers) noexcept {
        KnotSearch search;
        search.ordered_ = numbers;
        search.generation_ = next_search_generation();
        if (numbers) search.table_ = BucketIndex::storage_for(x.size());
        return search;
    }

    // The same knots, their hints dropped.
    void renew() noexcept { generation_ = next_search_generation(); }

    bool ordered() const noexcept { return ordered_; }
    std::uint64_t generation() const noexcept { return generation_; }

    // The bucket table of x (the knots this search was made for), filled
    // now if no reader has begun to; empty for a grid without one and while
    // another reader fills it.
    const BucketIndex& buckets(std::span<const double> x) const noexcept {
        int state = state_.load(std::memory_order_acquire);
        if (state == unfilled && table_.knots() != 0 &&
            state_.compare_exchange_strong(state, filling, std::memory_order_acq_rel, std::memory_order_acquire)) {
            const bool filled = table_.fill(x);
            state = filled ? ready : none;
            state_.store(state, std::memory_order_release);
        }
        return state == ready ? table_ : no_table;
    }
    // The table if one is filled, else an empty one.
    const BucketIndex& built_buckets() const noexcept {
        return state_.load(std::memory_order_acquire) == ready ? table_ : no_table;
    }

    // The segment of q that bisection finds, for q not NaN, by the table
    // when one is built.
    std::size_t segment(const double* x, std::size_t n, double q) const noexcept {
        return segment_in(built_buckets(), x, n, q);
    }
    static std::size_t segment_in(const BucketIndex& buckets, const double* x, std::size_t n, double q) noexcept {
        if (buckets.empty()) return bisect_segment(x, n, q);
        return segment_of_count(buckets.count(x, q), n);
    }
    // The segment of a query with u knots <= it.
    static std::size_t segment_of_count(std::size_t u, std::size_t n) noexcept {
        return u == 0 ? 0 : std::min(u - 1, n - 2);
    }

    // Whether q lies in the thread's hinted segment, x[s] <= q < x[s+1]
    // (then bisection finds s too: the knots are increasing), and s; false
    // also for NaN.
    bool hinted_inside([[maybe_unused]] const double* x, [[maybe_unused]] std::size_t n, [[maybe_unused]] double q,
                       [[maybe_unused]] std::size_t& segment) const noexcept {
#if ONDRIVO_SEGMENT_HINT
        const SegmentHint& hint = segment_hint;
        if (hint.generation == generation_) {
            const std::size_t s = hint.segment;
            if (s + 1 < n && x[s] <= q && q < x[s + 1]) {
                segment = s;
                return true;
            }
        }
#endif
        return false;
    }

    // The same segment for one query of a thread that may be walking the
    // knots (a loop of single calls over sorted queries): the thread's last
    // segment in these knots, or the one after it, when it is the segment
    // bisection finds (for knots that are all numbers, s with
    // (s == 0 or x[s] <= q) and (s == n-2 or q < x[s+1]) is exactly that
    // one); bisection otherwise, kept as the next hint. Without hints, the
    // search.
    std::size_t hinted_segment(const double* x, std::size_t n, double q) const noexcept {
#if ONDRIVO_SEGMENT_HINT
        if (!ordered_) return segment(x, n, q);
        SegmentHint& hint = segment_hint;
        if (hint.generation == generation_) {
            const std::size_t last = n - 2;
            std::size_t s = hint.segment;
            if (s <= last && (s == 0 || x[s] <= q)) {
                if (s == last || q < x[s + 1]) return s;
                ++s;  // x[s] <= q holds for the next one
                if (s == last || q < x[s + 1]) {
                    hint.segment = s;
                    return s;
                }
            }
        }
        return search_and_hint(x, n, q);
#else
        return segment(x, n, q);
#endif
    }

private:
#if ONDRIVO_SEGMENT_HINT
    // The search without the hint, out of line so that the hinted path stays
    // short; its segment becomes the thread's hint.
    [[gnu::noinline]] std::size_t search_and_hint(const double* x, std::size_t n, double q) const noexcept {
        const std::size_t s = segment(x, n, q);
        segment_hint = {generation_, s};
        return s;
    }
#endif

    static inline const BucketIndex no_table{};
    // The table's states: storage not filled, being filled by one reader,
    // filled, or no table for these knots.
    static constexpr int unfilled = 0, filling = 1, ready = 2, none = 3;

    bool ordered_ = false;
    std::uint64_t generation_ = 0;
    mutable BucketIndex table_;
    mutable std::atomic<int> state_{unfilled};
};

// ---- forward cursors for a non-decreasing batch ----------------------------------

// Both cursors answer what a walk from their position, one knot at a time,
// answers. Over knots that are all numbers (`ordered`) the tested condition
// changes once along the knots, so they gallop instead: probe 1, 2, 4, ...
// knots ahead, then bisect the last stride; a batch of m queries then costs
// O(m log(n/m)) rather than O(n + m), and a query that stays costs one
// comparison. With NaN among the knots they walk.

// From lo, where `holds` fails, the first index k in (lo, end) where it
// holds, or end, for a condition that once it holds goes on holding: probe
// 1, 2, 4, ... indices ahead, then bisect the last stride.
template <class Holds>
std::size_t gallop(std::size_t lo, std::size_t end, Holds holds) noexcept {
    std::size_t hi = lo;
    for (std::size_t step = 1;; step *= 2) {
        hi = lo + step;
        if (hi >= end) {
            hi = end;
            break;
        }
        if (holds(hi)) break;
        lo = hi;
    }
    // holds(lo) fails; holds(hi) or hi = end.
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (holds(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

// A block of queries needs no more than this window of knots searched side
// by side; past it, the last query's gallop bounds the window first.
inline constexpr std::size_t block_window = 256;

// The cursor that stops at the first knot >= q, for families that settle
// the ends before they search: the loop hands it only queries with
// x[0] < q < x[n-1] (and a lone NaN query), and it answers the segment with
// x[s] < q <= x[s+1]:
//   x[k] < q < x[k+1]         ->  k
//   q == x[k], 1 <= k <= n-2  ->  k-1    (an inner knot takes the segment to its left)
//   q NaN (a batch of one)    ->  n-2
// It starts at segment 0 and never moves back: over a non-decreasing batch
// it walks the knots once. A NaN knot counts as below q, so the walk passes
// it; the segment found has x[s+1] >= q (or s = n-2), and it holds q unless
// one of its ends is NaN.
class LeftCursor {
public:
    LeftCursor(const double* x, std::size_t n, bool ordered = false) noexcept : x_(x), n_(n), ordered_(ordered) {}

    std::size_t operator()(double q) noexcept {
        // k: the first index from c + 1 with k = n-1 or q <= x[k].
        std::size_t k = c_ + 1;
        if (k < n_ - 1 && !(q <= x_[k])) {
            if (ordered_) {
                k = gallop(k, n_ - 1, [&](std::size_t i) { return q <= x_[i]; });
            } else {
                while (k < n_ - 1 && !(q <= x_[k])) ++k;
            }
        }
        c_ = k - 1;
        return c_;
    }

    // The segment the cursor rests on, and whether a query up to q, not
    // below the previous one, would leave it there.
    std::size_t segment() const noexcept { return c_; }
    bool stays(double q) const noexcept { return q <= x_[c_ + 1]; }

    bool ordered() const noexcept { return ordered_; }

    // Over knots without NaN, the segments of B non-decreasing queries, as B
    // calls give them: the first k from c + 1 with q <= x[k] (or n-1) is
    // c + 1 plus the number of knots x[c+1 .. n-2] below q, which the B
    // queries find side by side, none waiting for the one before; none of
    // them lies beyond the last query's k, which bounds a long window.
    // Queries at or beyond an end may be among them: one below x[0] finds c,
    // and only ends follow one at or above x[n-1].
    template <std::size_t B>
    void block(const double* q, std::size_t* s) noexcept {
        const std::size_t c = c_;
        const std::size_t end = n_ - 1 - c > block_window ? bound(q[B - 1]) : n_ - 1;  // the last query's k
        count_passing<B, true>(x_ + c + 1, end - 1 - c, q, s);
        for (std::size_t j = 0; j < B; ++j) s[j] += c;
        c_ = s[B - 1];
    }

private:
    // The k of q, the cursor left where it is.
    [[gnu::noinline]] std::size_t bound(double q) const noexcept {
        std::size_t k = c_ + 1;
        if (k < n_ - 1 && !(q <= x_[k])) k = gallop(k, n_ - 1, [&](std::size_t i) { return q <= x_[i]; });
        return k;
    }

    const double* x_;
    std::size_t n_;
    bool ordered_;
    std::size_t c_ = 0;
};

// The cursor that counts the knots <= q, u, for every query, and answers the
// segment that bisection answers, clamp(u - 1, 0, n-2):
//   q < x[0]                 ->  u = 0  ->  0
//   x[k] <= q < x[k+1]       ->  u = k+1 -> k    (a knot hit x[k] == q gives k)
//   q >= x[n-1]              ->  u = n  ->  n-2
//   q NaN (a batch of one)   ->  u = n  ->  n-2
// The count starts at 0 and never goes back. A NaN knot is counted as passed,
// so one NaN knot does not hold the count for the rest of the batch; the
// segment found then holds q unless one of its ends is NaN.
class CountCursor {
public:
    CountCursor(const double* x, std::size_t n, bool ordered = false) noexcept : x_(x), n_(n), ordered_(ordered) {}

    std::size_t operator()(double q) noexcept {
        if (u_ < n_ && !(q < x_[u_])) {
            if (ordered_) {
                u_ = gallop(u_, n_, [&](std::size_t i) { return q < x_[i]; });
            } else {
                while (u_ < n_ && !(q < x_[u_])) ++u_;
            }
        }
        return segment();
    }

    std::size_t segment() const noexcept { return u_ == 0 ? 0 : std::min(u_ - 1, n_ - 2); }
    bool stays(double q) const noexcept { return u_ == n_ || q < x_[u_]; }

    bool ordered() const noexcept { return ordered_; }

    // Over knots without NaN, the segments of B non-decreasing queries, as B
    // calls give them, the counts found side by side within the last
    // query's count.
    template <std::size_t B>
    void block(const double* q, std::size_t* s) noexcept {
        const std::size_t start = u_;
        const std::size_t end = n_ - start > block_window ? bound(q[B - 1]) : n_;  // the last query's count
        std::size_t count[B];
        count_passing<B, false>(x_ + start, end - start, q, count);
        for (std::size_t j = 0; j < B; ++j) {
            const std::size_t u = start + count[j];
            s[j] = u == 0 ? 0 : std::min(u - 1, n_ - 2);
        }
        u_ = start + count[B - 1];
    }

private:
    // The count of q, the cursor left where it is.
    [[gnu::noinline]] std::size_t bound(double q) const noexcept {
        if (u_ < n_ && !(q < x_[u_])) return gallop(u_, n_, [&](std::size_t i) { return q < x_[i]; });
        return u_;
    }

    const double* x_;
    std::size_t n_;
    bool ordered_;
    std::size_t u_ = 0;
};

// ---- the evaluation loop ---------------------------------------------------------

// What a family supplies:
//   Cursor          LeftCursor (the family settles q <= x[0] and q >= x[n-1]
//                   by its end rule, before any search) or CountCursor (the
//                   family has no end rule)
//   index_limit     the cap of the equal-spacing index before n-2
//   piece(q, s)     the value at q of the piece that segment s selects
//   segment(s)      the same piece with its coefficients read once: a
//                   callable with segment(s)(q) == piece(q, s), bit for bit,
//                   for a run of queries on one segment
//   value(q, s)     the family's value at q given the segment s that a search
//                   found: piece(q, s) with the end rules applied; s is valid
//                   for every q, ends included, so the rules can be applied
//                   after the piece is computed, without a branch
// A family with fewer than two knots answers on its own and never gets here.
template <class P>
concept Pieces = std::copyable<P> && requires(const P& p, double q, std::size_t s) {
    requires std::same_as<typename P::Cursor, LeftCursor> || std::same_as<typename P::Cursor, CountCursor>;
    { P::index_limit } -> std::convertible_to<double>;
    { p.piece(q, s) } noexcept -> std::same_as<double>;
    { p.segment(s)(q) } noexcept -> std::same_as<double>;
    { p.value(q, s) } noexcept -> std::same_as<double>;
};

template <Pieces P>
UniformIndex uniform_index(std::span<const double> x, double inv_step) noexcept {
    return UniformIndex(x[0], inv_step, P::index_limit, x.size() - 2);
}

// One query: the equal-spacing index when the grid has one, bisection (or
// the bucket table of a large grid, or the thread's hint) otherwise.
template <Pieces P>
double eval_one(const P& p, std::span<const double> x, std::optional<double> inv_step, const KnotSearch& search,
                double q) noexcept {
    if (inv_step) return p.value(q, uniform_index<P>(x, *inv_step)(q));
    if (std::isnan(q)) return q;
    return p.value(q, search.hinted_segment(x.data(), x.size(), q));
}

// eval_one into out for a single call, where every instruction counts: a
// thread walking sorted queries one call at a time mostly stays on its
// hinted segment, which is taken before the family's pieces (`pieces()`
// makes them) are even read; everything else is `otherwise()`, which writes
// out itself and gives true (called last, so that it can be out of line
// without the hinted path keeping a frame for it).
template <class MakePieces, class Otherwise>
bool eval_single(const MakePieces& pieces, std::span<const double> x, std::optional<double> inv_step,
                 const KnotSearch& search, double q, double& out, const Otherwise& otherwise) noexcept {
    std::size_t s = 0;
    if (!inv_step && search.hinted_inside(x.data(), x.size(), q, s)) [[likely]] {
        out = pieces().value(q, s);
        return true;
    }
    return otherwise();
}

// Queries [begin, end) of a non-decreasing batch, in order, by the family's
// forward cursor. Eight queries that the cursor would all leave on its
// segment (which one comparison with the last of them shows) are computed
// side by side from the segment's coefficients, read once; eight that cross
// segments find them side by side over knots without NaN; every query gets
// what the cursor gives it alone.
// Eight values into out + i, past the caches when `stream` (out + i is then
// aligned to 16 bytes): a batch larger than the caches is not read back by
// this call, so its lines need not be fetched before they are written.
inline void store_eight(const double* values, double* out, bool stream) noexcept {
    if (stream) {
        simd::stream_eight(values, out);
        return;
    }
    std::copy_n(values, 8, out);
}

//
// The cursor is the family's own, or a CountCursor for a family with a
// LeftCursor (eval_batch_as_one): a count cursor hands every query a segment,
// ends included, and the family's value applies its end rules there; a run
// then shares a piece only strictly inside the knots, where no end rule
// applies.
template <Pieces P, class Cursor = typename P::Cursor>
void eval_sorted_run(const P& p, std::span<const double> x, Cursor& cursor, const double* xs, double* out,
                     std::size_t begin, std::size_t end, bool stream = false) noexcept {
    constexpr std::size_t lanes = 8;
    const double first = x[0];
    const double last = x[x.size() - 1];
    constexpr bool left = std::same_as<Cursor, LeftCursor>;
    constexpr bool end_rules = std::same_as<typename P::Cursor, LeftCursor>;
    // The ends leave a left cursor where it is; every segment serves them.
    const auto one = [&](double q) {
        if constexpr (left) {
            return (q <= first || q >= last) ? p.value(q, 0) : p.piece(q, cursor(q));
        } else {
            return p.value(q, cursor(q));
        }
    };
    std::size_t i = begin;
    for (; i + lanes <= end; i += lanes) {
        double q[lanes];
        std::copy_n(xs + i, lanes, q);
        bool together = cursor.stays(q[lanes - 1]);
        if constexpr (end_rules) together = together && q[0] > first && q[lanes - 1] < last;
        if (together) {
            const auto piece = p.segment(cursor.segment());
            for (std::size_t j = 0; j < lanes; ++j) q[j] = piece(q[j]);
        } else if (cursor.ordered()) {
            std::size_t s[lanes];
            cursor.template block<lanes>(q, s);
            for (std::size_t j = 0; j < lanes; ++j) {
                if constexpr (left) {
                    q[j] = (q[j] <= first || q[j] >= last) ? p.value(q[j], 0) : p.piece(q[j], s[j]);
                } else {
                    q[j] = p.value(q[j], s[j]);
                }
            }
        } else {
            for (std::size_t j = 0; j < lanes; ++j) q[j] = one(q[j]);
        }
        store_eight(q, out + i, stream);
    }
    for (; i < end; ++i) out[i] = one(xs[i]);
}

// Whether xs[begin, end) is non-decreasing, without an early exit, two
// neighbouring pairs per comparison of GCC vectors (a NaN compares false
// there as anywhere), so that a run streams in at the memory's pace.
inline bool run_is_sorted(const double* xs, std::size_t begin, std::size_t end) noexcept {
    typedef double Pair __attribute__((vector_size(16)));
    typedef long long Pass __attribute__((vector_size(16)));
    Pass pass = {-1, -1};
    std::size_t i = begin + 1;
    for (; i + 4 <= end; i += 4) {
        __builtin_prefetch(xs + i + 1024);  // 8 KiB ahead: the runs stream in from memory
        Pair a0, b0, a1, b1;
        std::memcpy(&a0, xs + i, sizeof a0);
        std::memcpy(&b0, xs + i - 1, sizeof b0);
        std::memcpy(&a1, xs + i + 2, sizeof a1);
        std::memcpy(&b1, xs + i + 1, sizeof b1);
        pass &= (a0 >= b0) & (a1 >= b1);
    }
    bool sorted = pass[0] != 0 && pass[1] != 0;
    for (; i < end; ++i) sorted &= xs[i] >= xs[i - 1];
    return sorted;
}

// A non-decreasing batch, by the family's forward cursor; false, when the
// batch is not one. When xs and out do not overlap, each run of queries is
// tested and evaluated while it is still in the cache, and a batch found
// unsorted part way is left for the caller to evaluate again from the start
// (the values written so far are overwritten); when they overlap, the whole
// batch is tested first, so that nothing is written over a query still to
// be read.
// From this many queries on, a sorted batch writes its values past the caches.
inline constexpr std::size_t stream_queries = std::size_t{1} << 19;

template <Pieces P, class Cursor = typename P::Cursor>
bool eval_if_sorted(const P& p, std::span<const double> x, const KnotSearch& search, std::span<const double> xs,
                    std::span<double> out) noexcept {
    Cursor cursor(x.data(), x.size(), search.ordered());
    const std::size_t m = xs.size();
    const auto at = [](const void* ptr) { return reinterpret_cast<std::uintptr_t>(ptr); };
    const bool overlap = m != 0 && at(xs.data()) < at(out.data() + m) && at(out.data()) < at(xs.data() + m);
    if (overlap) {
        if (!is_sorted_batch(xs)) return false;
        eval_sorted_run(p, x, cursor, xs.data(), out.data(), 0, m);
        return true;
    }
    constexpr std::size_t run = 4096;
    const bool stream = m >= stream_queries && at(out.data()) % 16 == 0;
    for (std::size_t begin = 0; begin < m; begin += run) {
        const std::size_t end = std::min(begin + run, m);
        if (!run_is_sorted(xs.data(), begin == 0 ? 0 : begin - 1, end)) return false;
        eval_sorted_run(p, x, cursor, xs.data(), out.data(), begin, end, stream);
    }
    if (stream) simd::stream_fence();  // the streamed values are in place before the call returns
    return true;
}

// An unsorted batch: the equal-spacing index, or bisection (the bucket table
// on a large grid) in blocks of wide_block queries, then of eight. The loops
// have no branch on the data (the family's end rules are selections), so
// that queries flow through the pipeline side by side.
template <Pieces P>
void eval_unsorted(const P& p, std::span<const double> x, std::optional<double> inv_step, const KnotSearch& search,
                   std::span<const double> xs, std::span<double> out) noexcept {
    const std::size_t m = xs.size();
    if (inv_step) {
        const UniformIndex index = uniform_index<P>(x, *inv_step);
        for (std::size_t i = 0; i < m; ++i) out[i] = p.value(xs[i], index(xs[i]));
        return;
    }
    constexpr std::size_t block = wide_block;
    std::size_t i = 0;
    // A batch of at least n/16 queries fills the table of a large grid.
    const BucketIndex& buckets = m >= x.size() / 16 ? search.buckets(x) : search.built_buckets();
    if (buckets.empty()) {
        for (; i + block <= m; i += block) {
            double q[block];
            std::copy_n(xs.data() + i, block, q);
            std::size_t segment[block];
            bisect_wide(x.data(), x.size(), q, segment);
            for (std::size_t j = 0; j < block; ++j) out[i + j] = std::isnan(q[j]) ? q[j] : p.value(q[j], segment[j]);
        }
        constexpr std::size_t small_block = 8;
        for (; i + small_block <= m; i += small_block) {
            double q[small_block];
            std::copy_n(xs.data() + i, small_block, q);
            std::size_t segment[small_block];
            bisect_segments<small_block>(x.data(), x.size(), q, segment);
            for (std::size_t j = 0; j < small_block; ++j) {
                out[i + j] = std::isnan(q[j]) ? q[j] : p.value(q[j], segment[j]);
            }
        }
    }
    if (!buckets.empty()) {
        // Random queries over a table and knots larger than the caches wait
        // on memory three times each: the table, the knots, the pieces. A
        // group of queries takes each step side by side, so that the group
        // waits about as long as one query would (a mispredicted branch of
        // one query's count cannot hold back the knots of the others, which
        // are already on their way); every query gets its own segment.
        constexpr std::size_t group = 16;
        for (; i + group <= m; i += group) {
            double q[group];
            std::copy_n(xs.data() + i, group, q);
            BucketIndex::Bucket bucket[group];
            for (std::size_t j = 0; j < group; ++j) bucket[j] = buckets.bucket_of(q[j]);
            for (std::size_t j = 0; j < group; ++j) __builtin_prefetch(x.data() + bucket[j].lo);
            std::size_t segment[group];
            for (std::size_t j = 0; j < group; ++j) {
                segment[j] = std::isnan(q[j])
                                 ? 0
                                 : KnotSearch::segment_of_count(BucketIndex::count_in(x.data(), q[j], bucket[j]),
                                                                x.size());
            }
            for (std::size_t j = 0; j < group; ++j) out[i + j] = std::isnan(q[j]) ? q[j] : p.value(q[j], segment[j]);
        }
    }
    for (; i < m; ++i) {
        const double q = xs[i];
        out[i] = std::isnan(q) ? q : p.value(q, KnotSearch::segment_in(buckets, x.data(), x.size(), q));
    }
}

// A batch, into out (as long as xs). A non-decreasing batch takes the
// family's forward cursor, whatever the grid; an unsorted one eval_unsorted.
// Every query is computed by its path's rule alone, so blocks split anywhere
// give the same bits.
template <Pieces P>
void eval_batch(const P& pieces, std::span<const double> x, std::optional<double> inv_step, const KnotSearch& search,
                std::span<const double> xs, std::span<double> out) noexcept {
    const P p = pieces;
    if (eval_if_sorted(p, x, search, xs, out)) return;
    eval_unsorted(p, x, inv_step, search, xs, out);
}

// A batch in which every query takes the segment that eval_one gives it on
// its own, so that each value equals eval_one's bit for bit, also on an inner
// knot (where a family's sorted batch may take the segment to the left, and
// a derivative's pieces meet with different values):
//   equally spaced grid                ->  the equal-spacing index, sorted or not
//   non-decreasing batch, knots all numbers
//                                      ->  CountCursor, which finds bisection's
//                                          segment going forward
//   otherwise                          ->  bisection (or its table), in blocks
// The family's value applies its end rules to the segment found (a count
// cursor hands the ends a segment too).
template <Pieces P>
void eval_batch_as_one(const P& pieces, std::span<const double> x, std::optional<double> inv_step,
                       const KnotSearch& search, std::span<const double> xs, std::span<double> out) noexcept {
    const P p = pieces;
    if (!inv_step && search.ordered() && eval_if_sorted<P, CountCursor>(p, x, search, xs, out)) return;
    eval_unsorted(p, x, inv_step, search, xs, out);
}

// The derivative of an order beyond a piece's degree: 0, and NaN at NaN.
inline double beyond_degree(double q) noexcept { return std::isnan(q) ? q : 0.0; }

// ---- integrals -------------------------------------------------------------------

// The integral over [a, b], a < b, neither NaN, of a function whose pieces
// the knots x[0 .. n-1], n >= 2, delimit: the parts of [a, b] below x[0], on
// each segment it meets and above x[n-1], from left to right, each given by
// the family and added up in that order onto 0.0:
//   area.below(u, v)      u < v <= x[0]
//   area(s, u, v)         x[s] <= u < v <= x[s+1]   (the first segment found
//                                                    as bisection finds u's)
//   area.above(u, v)      x[n-1] <= u < v
// A family may also offer the run of whole segments after the first part in
// one call (which may compute their areas side by side), the same parts
// added in the same order:
//   area.whole(s, x, n, top, sum)   adds area(k, x[k], x[k+1]) onto sum for
//                                   k = s, s+1, ... while k + 2 < n and
//                                   x[k+1] < top; returns the first k that
//                                   fails
// The walk over the segments ends at min(b, x[n-1]) or at the last segment,
// so it also ends over knots that hold NaN. Costs O(log n) plus one part per
// segment met.
template <class Area>
double integrate_pieces(std::span<const double> x, const KnotSearch& search, double a, double b,
                        const Area& area) noexcept {
    const std::size_t n = x.size();
    const double first = x[0];
    const double last = x[n - 1];
    double sum = 0.0;
    double u = a;
    if (u < first) {
        const double v = b < first ? b : first;
        sum += area.below(u, v);
        u = v;
    }
    const double top = b < last ? b : last;
    if (u < top) {
        std::size_t s = search.segment(x.data(), n, u);
        if constexpr (requires { area.whole(s, x.data(), n, top, sum); }) {
            // The same parts in the same order: the first part, then the
            // whole segments after it in one call (it returns the segment
            // past them), then the last part.
            if (s + 2 < n && x[s + 1] < top) {
                sum += area(s, u, x[s + 1]);
                s = area.whole(s + 1, x.data(), n, top, sum);
                u = x[s];
            }
            sum += area(s, u, top);
        } else {
            for (;; ++s) {
                const double v = (s + 2 >= n || !(x[s + 1] < top)) ? top : x[s + 1];
                sum += area(s, u, v);
                if (!(v < top)) break;
                u = v;
            }
        }
    }
    if (b > last) sum += area.above(a > last ? a : last, b);
    return sum;
}

// The checks of a batch, in their order: fitted, then equal lengths.
inline Status check_batch(bool fitted, const NotFittedHint& hint, std::span<const double> xs,
                          std::span<double> out) {
    if (!fitted) return InterpolationError::not_fitted(hint);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    return Status::success();
}

// What a family on strictly increasing knots keeps beside its pieces: the
// knots as the last successful fit took them, the equal-spacing reciprocal
// and the fitted flag; and its evaluations, checked in their order. A family
// makes this its friend and offers `Pieces pieces() const noexcept`, which
// is called on a fitted family only.
class Knots {
public:
    bool fitted() const noexcept { return fitted_; }
    std::span<const double> x() const noexcept { return x_; }
    std::optional<double> inv_step() const noexcept { return inv_step_; }
    const KnotSearch& search() const noexcept { return search_; }

    // Takes the knots of a fit whose pieces are computed and stored; the
    // family is fitted from here on.
    void commit(std::vector<double> x) noexcept {
        const bool numbers = std::none_of(x.begin(), x.end(), [](double v) { return std::isnan(v); });
        commit(std::move(x), numbers);
    }
    // The same for knots whose fit has already told whether all are numbers.
    void commit(std::vector<double> x, bool numbers) noexcept {
        inv_step_ = uniform_inv_step(x);
        search_ = KnotSearch::of(x, numbers);
        x_ = std::move(x);
        fitted_ = true;
    }

    // The knots' array, for a refit that keeps it (keeps_storage of its
    // capacity): taken once every check has passed, refilled and committed,
    // nothing failing in between (the frame holds no knots meanwhile).
    std::size_t capacity() const noexcept { return x_.capacity(); }
    std::vector<double> take_storage() noexcept { return std::move(x_); }

    template <class Family>
    bool try_eval(const Family& family, double q, double& out) const noexcept {
        if (!fitted_) [[unlikely]] return false;
        return eval_single([&] { return family.pieces(); }, x_, inv_step_, search_, q, out,
                           [&] { return eval_searched(family, q, out); });
    }

    template <class Family>
    Result<double> eval(const Family& family, double q) const noexcept {
        return eval_by_try(family, q, hint::fit_xy);
    }

    template <class Family>
    Status eval_many(const Family& family, std::span<const double> xs, std::span<double> out) const {
        Status checked = check_batch(fitted_, hint::fit_xy, xs, out);
        if (checked) eval_batch(family.pieces(), x_, inv_step_, search_, xs, out);
        return checked;
    }

private:
    template <class Family>
    [[gnu::noinline]] bool eval_searched(const Family& family, double q, double& out) const noexcept {
        out = eval_one(family.pieces(), x_, inv_step_, search_, q);
        return true;
    }

    std::vector<double> x_;
    std::optional<double> inv_step_;
    KnotSearch search_;
    bool fitted_ = false;
};

}  // namespace ondrivo::detail
