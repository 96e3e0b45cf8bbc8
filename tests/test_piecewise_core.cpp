// The shared piecewise searches against std::upper_bound / std::lower_bound,
// and the batch loop's choice of path, through a family whose value is the
// segment index itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/piecewise.hpp"
#include "tests/core_support.hpp"
#include "tests/test_thread.hpp"

namespace ondrivo::detail {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

std::size_t clamp_segment(std::ptrdiff_t s, std::size_t n) {
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(s, 0, static_cast<std::ptrdiff_t>(n) - 2));
}

// The segment with x[s] <= q < x[s+1], clamped to [0, n-2]; NaN gives 0.
std::size_t upper_oracle(const Vec& x, double q) {
    if (std::isnan(q)) return 0;
    return clamp_segment(std::upper_bound(x.begin(), x.end(), q) - x.begin() - 1, x.size());
}

// The segment with x[s] < q <= x[s+1], for x[0] < q < x[n-1].
std::size_t lower_oracle(const Vec& x, double q) {
    return static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), q) - x.begin() - 1);
}

Vec random_grid(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> step(0.001, 3.0);
    Vec x(n);
    x[0] = -5.3;
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
    return x;
}

// Every knot, a point between each pair, both ends from outside, the
// infinities and NaN.
Vec probe_queries(const Vec& x) {
    Vec q(x.begin(), x.end());
    for (std::size_t i = 0; i + 1 < x.size(); ++i) q.push_back(0.5 * (x[i] + x[i + 1]));
    for (double v : {x.front() - 1.0, x.back() + 1.0, std::nextafter(x.front(), -inf),
                     std::nextafter(x.back(), inf), -inf, inf, nan}) {
        q.push_back(v);
    }
    return q;
}

std::vector<std::size_t> sizes() {
    std::vector<std::size_t> n;
    for (std::size_t k = 2; k <= 40; ++k) n.push_back(k);
    for (std::size_t k : {63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 300u, 511u}) n.push_back(k);
    return n;
}

// ---- the searches -------------------------------------------------------------

TEST(PiecewiseBisection, MatchesUpperBoundAloneAndInBlocks) {
    std::mt19937_64 rng(11);
    for (std::size_t n : sizes()) {
        const Vec x = random_grid(rng, n);
        Vec q = probe_queries(x);
        while (q.size() % 8 != 0) q.push_back(x[rng() % n]);
        std::shuffle(q.begin(), q.end(), rng);
        for (std::size_t i = 0; i < q.size(); i += 8) {
            std::size_t block[8];
            bisect_segments<8>(x.data(), n, q.data() + i, block);
            for (std::size_t j = 0; j < 8; ++j) {
                const std::size_t expected = upper_oracle(x, q[i + j]);
                ASSERT_EQ(bisect_segment(x.data(), n, q[i + j]), expected) << "n=" << n << " q=" << q[i + j];
                ASSERT_EQ(block[j], expected) << "n=" << n << " q=" << q[i + j] << " lane " << j;
            }
        }
    }
}

// The wide bisection gives bisection's segment for every query, NaN among
// the queries and among the knots included, at every vector level.
TEST(PiecewiseBisection, WideBlocksMatchBisectionAtEveryLevel) {
    testing::at_each_simd_level([](auto) {
        std::mt19937_64 rng(18);
        for (std::size_t n : sizes()) {
            for (bool with_nan : {false, true}) {
                Vec x = random_grid(rng, n);
                if (with_nan) x[rng() % n] = nan;
                Vec q = probe_queries(x);
                while (q.size() % wide_block != 0) q.push_back(x[rng() % n] + 0.25);
                std::shuffle(q.begin(), q.end(), rng);
                for (std::size_t i = 0; i < q.size(); i += wide_block) {
                    std::size_t block[wide_block];
                    bisect_wide(x.data(), n, q.data() + i, block);
                    for (std::size_t j = 0; j < wide_block; ++j) {
                        ASSERT_EQ(block[j], bisect_segment(x.data(), n, q[i + j])) << "n=" << n << " q=" << q[i + j];
                    }
                }
            }
        }
    });
}

TEST(PiecewiseUniformIndex, FloorsTheScaledOffsetAndClamps) {
    // A grid whose knots and midpoints are exact: x[k] = -3 + 0.25 k.
    for (std::size_t n : sizes()) {
        Vec x(n);
        for (std::size_t k = 0; k < n; ++k) x[k] = -3.0 + 0.25 * static_cast<double>(k);
        const UniformIndex index(x[0], 4.0, no_index_limit, n - 2);
        for (double q : probe_queries(x)) ASSERT_EQ(index(q), upper_oracle(x, q)) << "n=" << n << " q=" << q;
    }
    // The limit comes before the last segment.
    const UniformIndex capped(0.0, 1.0, 4294967295.0, std::size_t{1} << 40);
    EXPECT_EQ(capped(1e300), 4294967295u);
    EXPECT_EQ(capped(inf), 4294967295u);
    EXPECT_EQ(capped(4294967294.5), 4294967294u);
    EXPECT_EQ(capped(-1e300), 0u);
    EXPECT_EQ(capped(nan), 0u);
    EXPECT_EQ(UniformIndex(0.0, 1.0, no_index_limit, std::size_t{1} << 60)(inf), std::size_t{1} << 53);
}

TEST(PiecewiseCursors, MatchTheirOraclesOverSortedBatches) {
    std::mt19937_64 rng(12);
    for (std::size_t n : sizes()) {
        const Vec x = random_grid(rng, n);
        std::uniform_real_distribution<double> inside(x.front(), x.back());
        Vec q = probe_queries(x);
        q.pop_back();                            // NaN stays out of a sorted batch
        q.insert(q.end(), x.begin(), x.end());  // every knot twice
        for (int i = 0; i < 200; ++i) q.push_back(inside(rng));
        std::sort(q.begin(), q.end());

        // Walking, and galloping over knots without NaN; dense and sparse
        // batches, so that the gallop strides both short and long.
        for (bool ordered : {false, true}) {
            for (std::size_t stride : {1u, 7u, 61u}) {
                LeftCursor left(x.data(), n, ordered);
                CountCursor count(x.data(), n, ordered);
                for (std::size_t i = 0; i < q.size(); i += stride) {
                    const double v = q[i];
                    ASSERT_EQ(count(v), upper_oracle(x, v)) << "n=" << n << " q=" << v << " ordered=" << ordered;
                    ASSERT_EQ(count.segment(), upper_oracle(x, v));
                    // The loop hands the left cursor only what lies strictly inside.
                    if (v > x.front() && v < x.back()) {
                        ASSERT_EQ(left(v), lower_oracle(x, v)) << "n=" << n << " q=" << v << " ordered=" << ordered;
                        ASSERT_EQ(left.segment(), lower_oracle(x, v));
                    }
                }
            }
        }
    }
}

// Over knots without NaN, eight queries at once get the segments that eight
// calls give, ends among them; the cursor goes on from where they leave it.
TEST(PiecewiseCursors, BlocksOfEightMatchTheirOracles) {
    std::mt19937_64 rng(16);
    for (std::size_t n : sizes()) {
        const Vec x = random_grid(rng, n);
        std::uniform_real_distribution<double> around(x.front() - 2.0, x.back() + 2.0);
        for (std::size_t m : {8u, 64u, 800u}) {
            Vec q(m);
            for (double& v : q) v = around(rng);
            for (std::size_t k = 0; k < m; k += 5) q[k] = x[rng() % n];  // knots, where the cursors differ
            std::sort(q.begin(), q.end());
            LeftCursor left(x.data(), n, true);
            CountCursor count(x.data(), n, true);
            for (std::size_t i = 0; i < m; i += 8) {
                std::size_t s_left[8];
                std::size_t s_count[8];
                left.block<8>(q.data() + i, s_left);
                count.block<8>(q.data() + i, s_count);
                for (std::size_t j = 0; j < 8; ++j) {
                    const double v = q[i + j];
                    ASSERT_EQ(s_count[j], upper_oracle(x, v)) << "n=" << n << " q=" << v;
                    if (v > x.front() && v < x.back()) {
                        ASSERT_EQ(s_left[j], lower_oracle(x, v)) << "n=" << n << " q=" << v;
                    }
                }
            }
        }
    }
}

// A cursor that stays for a query stays for every query between the last one
// and it: the loop computes such a run side by side on one segment.
TEST(PiecewiseCursors, StayExactlyWhenTheNextQueryKeepsTheirSegment) {
    const Vec x = {0, 1, 2, 3, 4};
    LeftCursor left(x.data(), x.size(), true);
    CountCursor count(x.data(), x.size(), true);
    EXPECT_EQ(left(1.5), 1u);
    EXPECT_EQ(count(1.5), 1u);
    EXPECT_TRUE(left.stays(2.0));  // a knot belongs to the segment on its left
    EXPECT_FALSE(count.stays(2.0));
    EXPECT_TRUE(count.stays(1.99));
    EXPECT_FALSE(left.stays(2.01));
}

// Grids large enough for the bucket table: evenly spread knots, and knots
// crowded into a few buckets.
struct BucketGrids {
    Vec spread, crowded;
};
BucketGrids bucket_grids(std::mt19937_64& rng) {
    const std::size_t n = BucketIndex::min_knots + 3;
    BucketGrids grids{random_grid(rng, n), Vec(n)};
    for (std::size_t k = 0; k < n; ++k) {
        // Most knots within 1e-9 of each other, the rest spread over 1e6.
        grids.crowded[k] = k < n - 100 ? 1e-14 * static_cast<double>(k) : 1e4 * static_cast<double>(k - (n - 100) + 1);
    }
    return grids;
}

// On a grid large enough for the bucket table, the search finds bisection's
// segment for every knot, every midpoint and queries beyond both ends.
TEST(PiecewiseBuckets, FindBisectionsSegment) {
    std::mt19937_64 rng(14);
    auto [spread, crowded] = bucket_grids(rng);
    const std::size_t n = spread.size();
    for (const Vec* x : {&spread, &crowded}) {
        const KnotSearch search = KnotSearch::of(*x);
        ASSERT_TRUE(search.ordered());
        ASSERT_FALSE(search.buckets(*x).empty());
        Vec q = probe_queries(*x);
        q.pop_back();  // NaN is the caller's to settle
        for (double v : q) ASSERT_EQ(search.segment(x->data(), n, v), upper_oracle(*x, v)) << "q=" << v;
    }
    // Too few knots, NaN among them, or a range without a finite scale: no
    // table, and bisection answers.
    const Vec fewer(spread.begin(), spread.end() - 4);
    EXPECT_TRUE(KnotSearch::of(fewer).buckets(fewer).empty());
    spread[7] = nan;
    EXPECT_TRUE(KnotSearch::of(spread).buckets(spread).empty());
    EXPECT_FALSE(KnotSearch::of(spread).ordered());
    spread[7] = 0.5 * (spread[6] + spread[8]);
    spread.back() = inf;
    EXPECT_TRUE(KnotSearch::of(spread).buckets(spread).empty());
}

TEST(PiecewiseCursors, LoneNaNQueryTakesTheLastSegment) {
    const Vec x = {0, 1, 2, 3};
    EXPECT_EQ(LeftCursor(x.data(), 4)(nan), 2u);
    EXPECT_EQ(CountCursor(x.data(), 4)(nan), 2u);
}

TEST(PiecewiseCursors, WalkPastANaNKnot) {
    // Both cursors take a NaN knot as passed, so the queries beyond it still
    // find the segment that holds them.
    const Vec x = {0, 1, nan, 3, 4, 5, 6};
    LeftCursor left(x.data(), x.size());
    CountCursor count(x.data(), x.size());
    EXPECT_EQ(left(0.5), 0u);
    EXPECT_EQ(count(0.5), 0u);
    EXPECT_EQ(left(5.5), 5u);
    EXPECT_EQ(count(5.5), 5u);
}

// Knots 0, 1, ..., n-1 with NaN wherever `mask` has a bit, for every mask:
// every search answers a segment in [0, n-2] that holds q, has a NaN end, or
// is an end segment for q beyond the knots.
TEST(PiecewiseSearches, NaNKnotsGiveValidAndHonestSegments) {
    for (std::size_t n = 2; n <= 11; ++n) {
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            Vec x(n);
            for (std::size_t k = 0; k < n; ++k) x[k] = (mask >> k) & 1u ? nan : static_cast<double>(k);
            const auto honest = [&](std::size_t s, double q) {
                if (s > n - 2) return false;
                if (std::isnan(x[s]) || std::isnan(x[s + 1])) return true;
                return (x[s] <= q && q <= x[s + 1]) || (s == 0 && q <= x[0]) || (s == n - 2 && q >= x[n - 1]);
            };
            Vec q;
            for (double v = -1.0; v <= static_cast<double>(n); v += 0.5) q.push_back(v);
            LeftCursor left(x.data(), n);
            CountCursor count(x.data(), n);
            for (double v : q) {
                ASSERT_TRUE(honest(bisect_segment(x.data(), n, v), v)) << "mask=" << mask << " q=" << v;
                ASSERT_TRUE(honest(count(v), v)) << "mask=" << mask << " q=" << v;
                if (!(v <= x[0] || v >= x[n - 1])) {
                    ASSERT_TRUE(honest(left(v), v)) << "mask=" << mask << " q=" << v;
                }
            }
            EXPECT_LE(bisect_segment(x.data(), n, nan), n - 2);
            EXPECT_LE(LeftCursor(x.data(), n)(nan), n - 2);
            EXPECT_LE(CountCursor(x.data(), n)(nan), n - 2);
        }
    }
}

// ---- the batch loop -----------------------------------------------------------

// A family whose value is the segment it is handed; a left-cursor family
// marks its ends with -1 and -2.
template <class C>
struct SegmentPieces {
    using Cursor = C;
    static constexpr double index_limit = no_index_limit;
    double first, last;
    double piece(double, std::size_t s) const noexcept { return static_cast<double>(s); }
    auto segment(std::size_t s) const noexcept {
        return [s](double) noexcept { return static_cast<double>(s); };
    }
    double value(double q, std::size_t s) const noexcept {
        if constexpr (std::same_as<C, LeftCursor>) {
            if (q <= first) return -1.0;
            if (q >= last) return -2.0;
        }
        return piece(q, s);
    }
};

// An unsorted batch over the bucket table looks its queries up in groups:
// every query gets bisection's segment, NaN among them, in a batch that
// ends on a partial group.
TEST(PiecewiseBuckets, UnsortedBatchesFindBisectionsSegment) {
    std::mt19937_64 rng(15);
    const auto [spread, crowded] = bucket_grids(rng);
    for (const Vec* x : {&spread, &crowded}) {
        const KnotSearch search = KnotSearch::of(*x);
        Vec q = probe_queries(*x);
        q.insert(q.end(), {nan, nan, x->front()});
        std::shuffle(q.begin(), q.end(), rng);
        ASSERT_NE(q.size() % 16, 0u);
        const SegmentPieces<CountCursor> count{x->front(), x->back()};
        Vec out(q.size());
        eval_batch(count, *x, std::nullopt, search, q, out);
        ASSERT_FALSE(search.built_buckets().empty());
        for (std::size_t i = 0; i < q.size(); ++i) {
            if (std::isnan(q[i])) {
                ASSERT_TRUE(std::isnan(out[i])) << i;
            } else {
                ASSERT_EQ(out[i], static_cast<double>(upper_oracle(*x, q[i]))) << "q=" << q[i];
            }
        }
    }
}

TEST(PiecewiseLoop, EachBatchTakesItsPathAndBlocksSplitAnywhere) {
    std::mt19937_64 rng(13);
    const std::size_t n = 50;
    const Vec unequal = random_grid(rng, n);
    Vec equal_grid(n);
    for (std::size_t k = 0; k < n; ++k) equal_grid[k] = 0.5 * static_cast<double>(k);
    const Vec& equal = equal_grid;
    for (const Vec* x : {&unequal, &equal}) {
        const std::optional<double> inv_step = uniform_inv_step(*x);
        const KnotSearch search = KnotSearch::of(*x);
        const SegmentPieces<LeftCursor> left{x->front(), x->back()};
        const SegmentPieces<CountCursor> count{x->front(), x->back()};
        const auto ends = [&](double q, double inner) { return q <= x->front() ? -1.0 : q >= x->back() ? -2.0 : inner; };

        Vec sorted = probe_queries(*x);
        sorted.pop_back();
        sorted.insert(sorted.end(), x->begin(), x->end());
        std::sort(sorted.begin(), sorted.end());
        Vec out(sorted.size());
        eval_batch(left, *x, inv_step, search, sorted, out);
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const double q = sorted[i];
            const double inner = q > x->front() && q < x->back() ? static_cast<double>(lower_oracle(*x, q)) : 0.0;
            ASSERT_EQ(out[i], ends(q, inner)) << "sorted q=" << q;
        }
        eval_batch(count, *x, inv_step, search, sorted, out);
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(out[i], static_cast<double>(upper_oracle(*x, sorted[i])));
        }

        // Unsorted, in every length up to three blocks and a tail: the index
        // or the bisection, which agree on this grid away from rounding, and
        // NaN answers NaN where bisection serves it.
        Vec unsorted = probe_queries(*x);
        std::shuffle(unsorted.begin(), unsorted.end(), rng);
        for (std::size_t len = 2; len <= 27; ++len) {
            const Vec part(unsorted.begin(), unsorted.begin() + static_cast<std::ptrdiff_t>(len));
            Vec part_out(len);
            eval_batch(left, *x, inv_step, search, part, part_out);
            for (std::size_t i = 0; i < len; ++i) {
                const double q = part[i];
                const double expected = ends(q, static_cast<double>(upper_oracle(*x, q)));
                EXPECT_SAME_BITS(inv_step || !std::isnan(q) ? expected : nan, part_out[i]) << "len=" << len;
                EXPECT_SAME_BITS(eval_one(left, *x, inv_step, search, q), part_out[i]) << "len=" << len;
            }
        }
    }
}

// A batch that is sorted for several runs and then not is evaluated as the
// unsorted batch it is; a batch evaluated in place (out over xs) gets what
// it gets in another buffer, sorted or not.
TEST(PiecewiseLoop, LateDisorderAndEvaluationInPlace) {
    std::mt19937_64 rng(15);
    const std::size_t n = 300;
    const Vec x = random_grid(rng, n);
    const KnotSearch search = KnotSearch::of(x);
    const SegmentPieces<LeftCursor> left{x.front(), x.back()};
    std::uniform_real_distribution<double> inside(x.front() - 1.0, x.back() + 1.0);
    Vec sorted(20000);
    for (double& v : sorted) v = inside(rng);
    for (std::size_t k = 0; k < 2000; ++k) sorted[k] = x[k % n];  // knots, where the two paths differ
    std::sort(sorted.begin(), sorted.end());
    Vec late = sorted;
    std::swap(late[late.size() - 2], late.back());

    Vec out(late.size());
    eval_batch(left, x, std::nullopt, search, late, out);
    for (std::size_t i = 0; i < late.size(); ++i) {
        ASSERT_SAME_BITS(eval_one(left, x, std::nullopt, search, late[i]), out[i]) << "i=" << i;
    }
    for (const Vec* batch : {&sorted, &late}) {
        Vec apart(batch->size());
        eval_batch(left, x, std::nullopt, search, *batch, apart);
        Vec in_place = *batch;
        eval_batch(left, x, std::nullopt, search, in_place, in_place);
        for (std::size_t i = 0; i < apart.size(); ++i) ASSERT_SAME_BITS(apart[i], in_place[i]) << "i=" << i;
    }
}

// A sorted batch large enough to write its values past the caches gives the
// values that its parts give, into an aligned buffer (streamed) or not.
TEST(PiecewiseLoop, StreamedSortedBatchesWriteEveryValue) {
    std::mt19937_64 rng(17);
    const Vec x = random_grid(rng, 200);
    const KnotSearch search = KnotSearch::of(x);
    const SegmentPieces<LeftCursor> left{x.front(), x.back()};
    std::uniform_real_distribution<double> around(x.front() - 1.0, x.back() + 1.0);
    Vec q(stream_queries + 11);
    for (double& v : q) v = around(rng);
    std::sort(q.begin(), q.end());
    Vec parts(q.size());
    for (std::size_t begin = 0; begin < q.size(); begin += stream_queries / 2) {
        const std::size_t len = std::min(stream_queries / 2, q.size() - begin);
        eval_batch(left, x, std::nullopt, search, std::span(q).subspan(begin, len),
                   std::span(parts).subspan(begin, len));
    }
    Vec whole(q.size() + 1);
    for (std::size_t shift : {0u, 1u}) {  // aligned, and not
        std::fill(whole.begin(), whole.end(), -7.0);
        eval_batch(left, x, std::nullopt, search, q, std::span(whole).subspan(shift, q.size()));
        ASSERT_TRUE(std::equal(parts.begin(), parts.end(), whole.begin() + static_cast<std::ptrdiff_t>(shift)))
            << "shift " << shift;
    }
}

// ---- fit checks ---------------------------------------------------------------

TEST(PiecewiseFit, ChecksInTheirOrder) {
    struct Case {
        Vec x, y;
        const char* text;  // null: passes
    };
    const Case cases[] = {
        {{0, 1}, {0, 1, 2}, "x and y must have the same length (2 vs 3)"},
        {{1, 0}, {0, 1, 2}, "x and y must have the same length (2 vs 3)"},  // lengths first
        {{}, {}, "too few"},
        {{1, 0}, {0, 1}, "too few"},  // count before order
        {{0, 1, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {{0, 2, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {{-0.0, 0.0, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {{0, nan, -1}, {0, 1, 2}, nullptr},  // no comparison with NaN violates the order
        {{0, 1, 2}, {0, 1, 2}, nullptr},
    };
    for (const Case& c : cases) {
        const Status status = check_increasing_fit(c.x, c.y, 3, "too few");
        if (c.text == nullptr) {
            EXPECT_TRUE(status.ok()) << status.message();
        } else {
            EXPECT_EQ(status.message(), c.text);
        }
    }
}

TEST(PiecewiseFit, ImpossibleSizesThrowBadAlloc) {
    EXPECT_EQ(checked_count<double>(1000, 3), 3000u);
    EXPECT_THROW((void)checked_count<double>(std::numeric_limits<std::size_t>::max() / 2, 3), std::bad_alloc);
    EXPECT_THROW((void)checked_count<double>(std::vector<double>().max_size(), 2), std::bad_alloc);
}

// The table is filled by the first large batch, once, while several threads
// evaluate batches of one search at once (make test-threads runs the C
// interface's twin of this under ThreadSanitizer); every thread gets
// bisection's segments.
TEST(PiecewiseBuckets, BuiltOnceByConcurrentBatches) {
    std::mt19937_64 rng(16);
    const std::size_t n = BucketIndex::min_knots + 5;
    const Vec x = random_grid(rng, n);
    const KnotSearch search = KnotSearch::of(x);
    EXPECT_TRUE(search.built_buckets().empty());
    std::uniform_real_distribution<double> around(x.front() - 1.0, x.back() + 1.0);
    Vec q(n / 8);
    for (double& v : q) v = around(rng);
    const SegmentPieces<CountCursor> count{x.front(), x.back()};
    std::vector<Vec> out(4, Vec(q.size()));
    std::vector<TestThread> threads;
    for (Vec& o : out) threads.emplace_back([&] { eval_batch(count, x, std::nullopt, search, q, o); });
    for (TestThread& t : threads) t.join();
    ASSERT_FALSE(search.built_buckets().empty());
    EXPECT_EQ(&search.built_buckets(), &search.buckets(x));  // kept, not built again
    for (const Vec& o : out) {
        for (std::size_t i = 0; i < q.size(); ++i) ASSERT_EQ(o[i], static_cast<double>(upper_oracle(x, q[i]))) << i;
    }
    // A copy fills its own; a small batch fills none.
    const KnotSearch copy = search;
    EXPECT_TRUE(copy.built_buckets().empty());
    Vec few(8);
    eval_batch(count, x, std::nullopt, copy, std::span<const double>(q).first(8), few);
    EXPECT_TRUE(copy.built_buckets().empty());
}

// A thread's hint gives a segment only when it is bisection's: over sorted
// queries (the hint followed), jumps back and forth, knots, two searches of
// the same knots used in turn, and a search made again for fewer knots at
// the same place (its old hint lying beyond them); knots with NaN take no
// hint. The hint's segment when the query lies inside it (the path of a
// single call) is bisection's too, and it serves the sorted run.
TEST(PiecewiseHint, HintedSegmentIsBisectionsSegment) {
    std::mt19937_64 rng(18);
    const Vec x = random_grid(rng, 300);
    std::uniform_real_distribution<double> around(x.front() - 2.0, x.back() + 2.0);
    Vec q(2000);
    for (double& v : q) v = around(rng);
    std::sort(q.begin(), q.begin() + 1000);
    q.insert(q.end(), x.begin(), x.end());
    q.insert(q.end(), x.rbegin(), x.rend());
    const KnotSearch first = KnotSearch::of(x);
    const KnotSearch second = KnotSearch::of(x);
    std::size_t inside_hits = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const KnotSearch& search = (i / 7) % 3 == 0 ? second : first;
        std::size_t inside = 0;
        if (search.hinted_inside(x.data(), x.size(), q[i], inside)) {
            ++inside_hits;
            ASSERT_EQ(inside, upper_oracle(x, q[i])) << "i=" << i;
        }
        ASSERT_EQ(search.hinted_segment(x.data(), x.size(), q[i]), upper_oracle(x, q[i])) << "i=" << i;
    }
    if (ONDRIVO_SEGMENT_HINT) {
        EXPECT_GT(inside_hits, 500u);  // no hints where the platform keeps none
    }
    KnotSearch changing = KnotSearch::of(x);
    EXPECT_EQ(changing.hinted_segment(x.data(), x.size(), x.back()), x.size() - 2);
    const Vec fewer(x.begin(), x.begin() + 10);
    changing = KnotSearch::of(fewer);
    std::size_t s = 0;
    EXPECT_FALSE(changing.hinted_inside(fewer.data(), fewer.size(), fewer[8], s));
    EXPECT_EQ(changing.hinted_segment(fewer.data(), fewer.size(), x.back()), fewer.size() - 2);
    EXPECT_EQ(changing.hinted_segment(fewer.data(), fewer.size(), x[3]), 3u);
    Vec with_nan = x;
    with_nan[150] = nan;
    const KnotSearch unordered = KnotSearch::of(with_nan);
    for (const double v : {x[149], x[151] + 0.1, x[10]}) {
        EXPECT_EQ(unordered.hinted_segment(with_nan.data(), with_nan.size(), v),
                  bisect_segment(with_nan.data(), with_nan.size(), v));
        EXPECT_FALSE(unordered.hinted_inside(with_nan.data(), with_nan.size(), v, s));
    }
}

}  // namespace
}  // namespace ondrivo::detail
