#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "core/linear_core.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing::eval;
using testing::eval_each;
using testing::eval_many;

LinearCore fitted(Vec x, Vec y) { return testing::fitted_core<LinearCore>(std::move(x), std::move(y)); }
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value of segment s, one rounding per operation in the stated order.
double segment_value(const LinearCore& core, std::size_t s, double q) {
    const double d = q - core.x_values()[s];
    const double m = d * core.slopes()[s];
    return m + core.y_values()[s];
}

// ---- fit --------------------------------------------------------------------

TEST(LinearFit, RefusesBadDataWithItsText) {
    struct Case {
        Vec x, y;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1}, {0, 1, 2}, "x and y must have the same length (2 vs 3)"},
        {{0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {{}, {}, "x and y cannot be empty"},
        {{1, 0, 1}, {5, 6, 7}, "x values must be distinct"},
        {{0, 0}, {1, 2}, "x values must be distinct"},
        {{-0.0, 0.0}, {1, 2}, "x values must be distinct"},
        {{2, 1, nan}, {1, 2, 3}, "x values must not be NaN"},
        {{1, nan, 0}, {10, 20, 30}, "x values must not be NaN"},  // no neighbouring pair out of order
        {{0, 1, nan}, {1, 2, 3}, "x values must not be NaN"},     // increasing around it
        {{nan}, {1}, "x values must not be NaN"},
        {{nan, 1, 1}, {1, 2, 3}, "x values must not be NaN"},  // before distinctness
        {{nan, 1}, {1}, "x and y must have the same length (2 vs 1)"},
    };
    for (const Case& c : cases) {
        LinearCore core;
        const Status status = core.fit(c.x, c.y);
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.text);
        EXPECT_FALSE(core.is_fitted());
    }
}

TEST(LinearFit, SortsUnsortedDataStablyAndComputesSlopes) {
    const LinearCore core = fitted({2, 0, 1}, {4, 0, 1});
    EXPECT_EQ(Vec(core.x_values().begin(), core.x_values().end()), (Vec{0, 1, 2}));
    EXPECT_EQ(Vec(core.y_values().begin(), core.y_values().end()), (Vec{0, 1, 4}));
    EXPECT_EQ(Vec(core.slopes().begin(), core.slopes().end()), (Vec{1, 3}));
    EXPECT_EQ(core.uniform_inv_step(), 1.0);
}

TEST(LinearFit, FailedFitKeepsTheEarlierFit) {
    LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    for (auto [x, y] : {std::pair<Vec, Vec>{{1, 0, 1}, {5, 6, 7}}, {{0, 1}, {1}}, {{}, {}}, {{1, 0, nan}, {1, 1, 1}}, {{0, nan, 2}, {1, 1, 1}}}) {
        EXPECT_FALSE(core.fit(x, y).ok());
        EXPECT_TRUE(core.is_fitted());
        EXPECT_EQ(eval(core, 1.5), 2.5);
        EXPECT_EQ(core.size(), 3u);
    }
}

TEST(LinearFit, RefitReplacesEverything) {
    LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    ASSERT_TRUE(core.fit({10, 20}, {1, 2}).ok());
    EXPECT_EQ(core.size(), 2u);
    EXPECT_FALSE(core.uniform_inv_step().has_value());
    EXPECT_EQ(eval(core, 15), 1.5);
}

// A fit from arrays it reads gives what a fit of the same vectors gives, bit
// for bit, on every kind of data (the knots it must sort, a single point)
// and over refits that take over the last fit's arrays (the same size, a
// little smaller, or more); a failed one (NaN among increasing knots or
// after a knot out of order included) keeps the earlier fit, and a fit from
// the core's own arrays works.
TEST(LinearFit, FitFromArraysEqualsFitOfVectors) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> step(0.5, 1.5), value(-1.0, 1.0);
    const auto grid = [&](std::size_t n) {
        Vec x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = i == 0 ? -3.0 : x[i - 1] + step(rng);
        return x;
    };
    const auto values = [&](std::size_t n) {
        Vec y(n);
        for (double& v : y) v = value(rng);
        return y;
    };
    Vec equal(300);
    for (std::size_t i = 0; i < equal.size(); ++i) equal[i] = 0.25 * static_cast<double>(i);
    const Vec unsorted = {3, -1, 2, 0.5, 7};
    const Vec sizes_x[] = {grid(1000), grid(1000), grid(700), grid(1300), equal, unsorted, {2.5}, grid(1000)};
    LinearCore by_arrays;
    for (const Vec& x : sizes_x) {
        const Vec y = values(x.size());
        ASSERT_TRUE(by_arrays.fit(std::span<const double>(x), std::span<const double>(y)).ok());
        const LinearCore by_vectors = fitted(x, y);
        ASSERT_EQ(by_arrays.size(), by_vectors.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_TRUE(same_bits(by_arrays.x_values()[i], by_vectors.x_values()[i]));
            ASSERT_TRUE(same_bits(by_arrays.y_values()[i], by_vectors.y_values()[i]));
        }
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            ASSERT_TRUE(same_bits(by_arrays.slopes()[i], by_vectors.slopes()[i])) << "slope " << i;
        }
        EXPECT_EQ(by_arrays.uniform_inv_step(), by_vectors.uniform_inv_step());
        for (const double q : {x.front() - 1.0, x.front(), 0.3, 1.7, x.back(), x.back() + 2.0}) {
            EXPECT_SAME_BITS(eval(by_arrays, q), eval(by_vectors, q));
        }
    }

    const Vec x = grid(50), y = values(50);
    LinearCore core = fitted(x, y);
    const Vec dup = {0, 1, 1, 2}, four = {1, 2, 3, 4}, two = {1, 2};
    EXPECT_FALSE(core.fit(std::span<const double>(dup), std::span<const double>(four)).ok());
    for (const Vec& with_nan : {Vec{0, 1, nan, 3}, Vec{1, 0, 2, nan}, Vec(1, nan)}) {
        const Status status =
            core.fit(std::span<const double>(with_nan), std::span<const double>(four).first(with_nan.size()));
        EXPECT_EQ(status.message(), "x values must not be NaN");
    }
    EXPECT_FALSE(core.fit(std::span<const double>(two), std::span<const double>(four)).ok());
    EXPECT_FALSE(core.fit(std::span<const double>(), std::span<const double>()).ok());
    ASSERT_EQ(core.size(), 50u);
    EXPECT_SAME_BITS(eval(core, 7.5), eval(fitted(x, y), 7.5));
    ASSERT_TRUE(core.fit(core.x_values().first(40), core.y_values().subspan(5, 40)).ok());
    EXPECT_SAME_BITS(eval(core, 7.5), eval(fitted(Vec(x.begin(), x.begin() + 40), Vec(y.begin() + 5, y.begin() + 45)), 7.5));
}

// The order test of a fit from arrays runs blocks of pairs at the
// processor's width: one fault anywhere (in the first block, across a block
// boundary, in the last whole block, in the pairs after it) is found at
// every width: two knots out of order are sorted as the vector fit sorts
// them, a NaN or a repeated knot (-0 beside +0 among them) is refused, and
// a refused fit keeps the earlier one.
TEST(LinearFit, FitFromArraysFindsOneFaultAnywhereAtEveryWidth) {
    testing::at_each_simd_level([&](auto) {
        Vec x(3000), y(3000);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<double>(i) - 1500.0;
            y[i] = std::sin(0.01 * static_cast<double>(i));
        }
        LinearCore core = fitted(x, y);
        for (const std::size_t at : {1u, 7u, 1024u, 1025u, 2047u, 2049u, 2990u, 2999u}) {
            Vec swapped = x;
            std::swap(swapped[at - 1], swapped[at]);
            ASSERT_TRUE(core.fit(std::span<const double>(swapped), std::span<const double>(y)).ok()) << at;
            const LinearCore sorted = fitted(swapped, y);
            ASSERT_TRUE(std::equal(core.x_values().begin(), core.x_values().end(), sorted.x_values().begin()));
            ASSERT_TRUE(std::equal(core.y_values().begin(), core.y_values().end(), sorted.y_values().begin()));

            ASSERT_TRUE(core.fit(std::span<const double>(x), std::span<const double>(y)).ok());
            Vec faulty = x;
            faulty[at] = nan;
            EXPECT_EQ(core.fit(std::span<const double>(faulty), std::span<const double>(y)).message(),
                      "x values must not be NaN")
                << at;
            faulty[at] = faulty[at - 1];
            EXPECT_EQ(core.fit(std::span<const double>(faulty), std::span<const double>(y)).message(),
                      "x values must be distinct")
                << at;
            EXPECT_SAME_BITS_ALL(Vec(core.x_values().begin(), core.x_values().end()), x);
        }
        Vec zeros = x;
        zeros[1499] = -0.0;
        zeros[1500] = 0.0;
        EXPECT_EQ(core.fit(std::span<const double>(zeros), std::span<const double>(y)).message(),
                  "x values must be distinct");
    });
}

// One query gives the segment that bisection gives, whatever the thread's
// hint from earlier queries (on this core, on another, before a refit, an
// update of y or an insertion): single calls over sorted queries (the hint
// followed), queries that jump back, and the same queries after each change.
TEST(LinearEval, SingleCallsGiveTheSameBitsWithAnyHint) {
    std::mt19937_64 rng(32);
    std::uniform_real_distribution<double> step(0.5, 1.5), value(-1.0, 1.0);
    Vec x(400), y(400);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = i == 0 ? 0.0 : x[i - 1] + step(rng);
        y[i] = value(rng);
    }
    std::uniform_real_distribution<double> around(x.front() - 5.0, x.back() + 5.0);
    Vec q(3000);
    for (double& v : q) v = around(rng);
    std::sort(q.begin(), q.begin() + 2000);  // a sorted run, then random ones
    q.insert(q.end(), x.begin(), x.end());  // every knot, in order

    // The reference: the segment of std::upper_bound, the end values outside.
    const auto check = [&](const LinearCore& core) {
        const auto xs = core.x_values();
        const auto ys = core.y_values();
        for (std::size_t i = 0; i < q.size(); ++i) {
            const double v = q[i];
            const auto u = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), v) - xs.begin());
            const std::size_t s = std::min<std::size_t>(u == 0 ? 0 : u - 1, xs.size() - 2);
            const double want = v <= xs.front() ? ys.front() : v >= xs.back() ? ys.back() : segment_value(core, s, v);
            ASSERT_TRUE(same_bits(eval(core, v), want)) << "i=" << i << " q=" << v;
        }
    };
    LinearCore core = fitted(x, y);
    LinearCore other = fitted(Vec(x.begin() + 100, x.end()), Vec(y.begin() + 100, y.end()));
    check(core);
    check(other);  // another core's hint is not this one's
    check(core);
    Vec fewer_x(x.begin(), x.begin() + 150), fewer_y(y.begin(), y.begin() + 150);
    ASSERT_TRUE(core.fit(fewer_x, fewer_y).ok());  // a refit to fewer knots: the old hint may lie beyond them
    check(core);
    ASSERT_TRUE(core.fit(x, y).ok());
    eval(core, x[398] + 0.1);  // leaves the hint on the last segment
    for (double& v : y) v = -v;
    ASSERT_TRUE(core.update_y(y).ok());
    check(core);
    eval(core, x[200] + 0.1);
    ASSERT_TRUE(core.add_point(x[200] + 0.05, 9.0).ok());  // splits the hinted segment
    check(core);
}

// ---- evaluation ---------------------------------------------------------------

TEST(LinearEval, UnfittedCoreRefusesEveryEvaluation) {
    LinearCore core;
    EXPECT_EQ(core.eval(0.5).message(), not_fitted);
    Vec out(4, 7.0);
    // Not fitted is checked before the lengths.
    EXPECT_EQ(core.eval_many(Vec{1, 2, 3, 4, 5}, out).message(), not_fitted);
    EXPECT_EQ(out, Vec(4, 7.0));
    EXPECT_EQ(core.update_y({1}).message(), not_fitted);
    EXPECT_EQ(core.add_point(1, 1).message(), not_fitted);
}

TEST(LinearEval, LengthMismatchWritesNothing) {
    const LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    Vec out(4, 7.0);
    const Status status = core.eval_many(Vec{1, 2, 3, 4, 5}, out);
    EXPECT_EQ(status.message(), "input and output must have the same length (5 vs 4)");
    EXPECT_EQ(out, Vec(4, 7.0));
    EXPECT_TRUE(core.eval_many({}, {}).ok());
}

TEST(LinearEval, HoldsEndValuesAndInterpolatesInside) {
    struct Case {
        Vec x, y;
        Vec q, expected;
    };
    const Case cases[] = {
        // equally spaced (index path)
        {{0, 1, 2}, {0, 1, 4}, {-5, 0.5, 10, 0, 1, 2, 1.5, -inf, inf}, {0, 0.5, 4, 0, 1, 4, 2.5, 0, 4}},
        // unequal (binary search path)
        {{0, 1, 3}, {0, 1, 5}, {-1, 0.5, 2, 1, 3, 4}, {0, 0.5, 3, 1, 5, 5}},
        // two points, one point
        {{0, 2}, {0, 4}, {-1, 1, 3}, {0, 2, 4}},
        {{3}, {7}, {-inf, 0, 3, 100}, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        const LinearCore core = fitted(c.x, c.y);
        Vec shuffled = c.q;
        std::reverse(shuffled.begin(), shuffled.end());
        Vec sorted = c.q;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < c.q.size(); ++i) EXPECT_EQ(eval(core, c.q[i]), c.expected[i]) << c.q[i];
        EXPECT_EQ(eval_many(core, c.q), c.expected);
        const Vec on_sorted = eval_many(core, sorted);
        for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(on_sorted[i], eval(core, sorted[i]));
    }
}

TEST(LinearEval, NaNGivesNaNOnEveryPath) {
    const LinearCore uniform = fitted({0, 1, 2, 3}, {0, 1, 4, 9});
    const LinearCore unequal = fitted({0, 1, 3, 4}, {0, 1, 4, 9});
    const LinearCore single = fitted({1}, {2});
    for (const LinearCore* core : {&uniform, &unequal}) {
        EXPECT_TRUE(std::isnan(eval(*core, nan)));
        const Vec out = eval_many(*core, {2.5, nan, 0.5});  // unsorted batch
        EXPECT_TRUE(std::isnan(out[1]));
        EXPECT_EQ(out[0], eval(*core, 2.5));
        EXPECT_TRUE(std::isnan(eval_many(*core, {nan})[0]));  // one query is a sorted batch
    }
    // A single point holds its value everywhere, NaN included.
    EXPECT_EQ(eval(single, nan), 2.0);
}

TEST(LinearFit, NaNAbscissaeAreRefusedAlsoWhereEveryPairComparesAsIncreasing) {
    // No neighbouring pair violates the order when one side is NaN; taken
    // as they are, such data would be searched as if sorted.
    for (const Vec& x : {Vec{2, nan, 1}, Vec{nan, 0, 1, 2}, Vec{0, 1, 2, nan}, Vec{0, 1, nan, 3, 4}}) {
        LinearCore core;
        EXPECT_EQ(core.fit(x, Vec(x.size(), 1.0)).message(), "x values must not be NaN");
        EXPECT_FALSE(core.is_fitted());
    }
}

// Random data on both kinds of grid; every query's value must equal the
// segment value of the segment that its path selects, bit for bit.
class LinearPaths : public ::testing::Test {
protected:
    static Vec unequal_grid(std::mt19937_64& rng, std::size_t n) {
        std::uniform_real_distribution<double> step(0.01, 2.0);
        Vec x(n);
        x[0] = -3.7;
        for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
        return x;
    }
    static Vec values(std::mt19937_64& rng, std::size_t n) {
        std::normal_distribution<double> d(0.0, 10.0);
        Vec y(n);
        for (double& v : y) v = d(rng);
        return y;
    }
    // The end values outside [x[0], x[n-1]], else the value of the segment
    // that `segment(q)` picks.
    template <class Segment>
    static double expected(const LinearCore& core, double q, Segment segment) {
        if (q <= core.x_values().front()) return core.y_values().front();
        if (q >= core.x_values().back()) return core.y_values().back();
        return segment_value(core, segment(q), q);
    }
    // Queries inside the range, on every knot, and a few outside.
    static Vec queries(std::mt19937_64& rng, const Vec& x) {
        std::uniform_real_distribution<double> u(x.front(), x.back());
        Vec q(x.begin(), x.end());
        for (int i = 0; i < 2000; ++i) q.push_back(u(rng));
        q.push_back(x.front() - 1);
        q.push_back(x.back() + 1);
        std::shuffle(q.begin(), q.end(), rng);
        return q;
    }
};

TEST_F(LinearPaths, EqualSpacingIndexIsBitExact) {
    std::mt19937_64 rng(1);
    const std::size_t n = 257;
    Vec x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.25 * static_cast<double>(i) - 7.0;
    const LinearCore core = fitted(x, values(rng, n));
    ASSERT_EQ(core.uniform_inv_step(), 4.0);
    const Vec q = queries(rng, x);
    const Vec batch = eval_many(core, q);  // unsorted: the index path per query
    const auto index = [&](double v) {
        const double f = std::floor((v - x[0]) * 4.0);
        return std::min(static_cast<std::size_t>(std::max(f, 0.0)), n - 2);
    };
    for (std::size_t i = 0; i < q.size(); ++i) {
        const double value = expected(core, q[i], index);
        EXPECT_TRUE(same_bits(eval(core, q[i]), value)) << q[i];
        EXPECT_TRUE(same_bits(batch[i], value)) << q[i];
    }
    // A knot hit lands on its own segment: x[k] - x[k] = 0, so y[k] exactly.
    for (std::size_t k = 1; k + 1 < n; ++k) EXPECT_TRUE(same_bits(eval(core, x[k]), core.y_values()[k]));
}

TEST_F(LinearPaths, BinarySearchMatchesUpperBoundAndIsBitExact) {
    std::mt19937_64 rng(2);
    for (std::size_t n : {2u, 3u, 4u, 5u, 31u, 64u, 1000u}) {
        const Vec x = unequal_grid(rng, n);
        const LinearCore core = fitted(x, values(rng, n));
        ASSERT_FALSE(core.uniform_inv_step().has_value());
        const Vec q = queries(rng, x);
        const Vec batch = eval_many(core, q);
        // oracle: the segment with x[s] <= q < x[s+1]
        const auto upper = [&](double v) {
            return static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), v) - x.begin()) - 1;
        };
        for (std::size_t i = 0; i < q.size(); ++i) {
            const double value = expected(core, q[i], upper);
            ASSERT_TRUE(same_bits(eval(core, q[i]), value)) << "n=" << n << " q=" << q[i];
            ASSERT_TRUE(same_bits(batch[i], value)) << "n=" << n << " q=" << q[i];
        }
        // Inner knots give their ordinate exactly.
        for (std::size_t k = 1; k + 1 < n; ++k) EXPECT_TRUE(same_bits(eval(core, x[k]), core.y_values()[k]));
    }
}

TEST_F(LinearPaths, SortedCursorTakesTheLeftSegmentAndIsBitExact) {
    std::mt19937_64 rng(3);
    for (bool uniform : {false, true}) {
        const std::size_t n = 300;
        Vec x = unequal_grid(rng, n);
        if (uniform) {
            for (std::size_t i = 0; i < n; ++i) x[i] = 0.5 * static_cast<double>(i);
        }
        const LinearCore core = fitted(x, values(rng, n));
        ASSERT_EQ(core.uniform_inv_step().has_value(), uniform);
        Vec q = queries(rng, x);
        q.insert(q.end(), x.begin(), x.end());  // every knot twice: repeats are allowed
        std::sort(q.begin(), q.end());
        const Vec batch = eval_many(core, q);
        // oracle: the segment with x[s] < q <= x[s+1]
        const auto lower = [&](double v) {
            return static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), v) - x.begin()) - 1;
        };
        for (std::size_t i = 0; i < q.size(); ++i) {
            ASSERT_TRUE(same_bits(batch[i], expected(core, q[i], lower))) << "q=" << q[i];
        }
    }
}

TEST(LinearEval, KnotInSortedBatchUsesItsLeftSegment) {
    // From the left, the knot 0.9 gives (0.9 - 0.1) * slope + 0.8, which
    // rounds to 0.30000000000000004, not the stored 0.3 that eval returns.
    const LinearCore core = fitted({0.0, 0.1, 0.9, 1.0}, {0.0, 0.8, 0.3, 2.0});
    const double knot = 0.9;
    const double left = (knot - 0.1) * core.slopes()[1] + 0.8;
    ASSERT_NE(left, 0.3);
    EXPECT_EQ(eval(core, knot), 0.3);
    EXPECT_TRUE(same_bits(eval_many(core, {0.05, knot})[1], left));
    EXPECT_TRUE(same_bits(eval_many(core, {0.95, knot})[1], 0.3));  // unsorted batch: as eval
}

// ---- update_y and add_point ---------------------------------------------------

TEST(LinearUpdateY, ReplacesOrdinatesAndSlopes) {
    LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    EXPECT_EQ(eval(core, 0.5), 0.5);
    ASSERT_TRUE(core.update_y({0, 2, 6}).ok());
    EXPECT_EQ(eval(core, 0.5), 1.0);
    EXPECT_EQ(Vec(core.slopes().begin(), core.slopes().end()), (Vec{2, 4}));
    EXPECT_EQ(core.uniform_inv_step(), 1.0);

    const Status bad = core.update_y({1, 2});
    EXPECT_EQ(bad.message(), "y must have length 3 (same as x), got 2");
    EXPECT_EQ(eval(core, 0.5), 1.0);
}

TEST(LinearAddPoint, InsertsAtSortedPositionAndRecomputesSlopes) {
    struct Case {
        Vec x, y;
        double x_new, y_new;
        Vec x_after, slopes_after;
        bool uniform_after;
    };
    const Case cases[] = {
        {{0, 2, 4}, {0, 4, 8}, 1, 1, {0, 1, 2, 4}, {1, 3, 2}, false},        // inside
        {{0, 2, 4}, {0, 4, 8}, -2, 0, {-2, 0, 2, 4}, {0, 2, 2}, true},       // front
        {{0, 2, 4}, {0, 4, 8}, 6, 6, {0, 2, 4, 6}, {2, 2, -1}, true},        // end
        {{3}, {7}, 5, 9, {3, 5}, {1}, false},                                 // from one point
        {{3}, {7}, 1, 9, {1, 3}, {-1}, false},
        {{0, 1}, {0, 1}, 2, 2, {0, 1, 2}, {1, 1}, true},                      // becomes equally spaced
        {{0, 1, 2}, {0, 1, 2}, 1.5, 0, {0, 1, 1.5, 2}, {1, -2, 4}, false},   // stops being
    };
    for (const Case& c : cases) {
        LinearCore core = fitted(c.x, c.y);
        ASSERT_TRUE(core.add_point(c.x_new, c.y_new).ok());
        EXPECT_EQ(Vec(core.x_values().begin(), core.x_values().end()), c.x_after);
        EXPECT_EQ(Vec(core.slopes().begin(), core.slopes().end()), c.slopes_after);
        EXPECT_EQ(core.uniform_inv_step().has_value(), c.uniform_after);
        EXPECT_EQ(core.size(), c.x.size() + 1);
    }
    LinearCore core = fitted({0, 2, 4}, {0, 4, 8});
    ASSERT_TRUE(core.add_point(1, 1).ok());
    EXPECT_EQ(eval(core, 0.5), 0.5);
}

TEST(LinearAddPoint, RefusesExistingAndNaNAbscissaeAndChangesNothing) {
    struct Case {
        double x_new;
        const char* text;
    };
    const Case cases[] = {
        {2.0, "x_new = 2 already exists in the data"},
        {0.0, "x_new = 0 already exists in the data"},
        {-0.0, "x_new = -0 already exists in the data"},  // -0 equals 0
        {0.1, "x_new = 0.1 already exists in the data"},
        {nan, "x_new must not be NaN"},
    };
    for (const Case& c : cases) {
        LinearCore core = fitted({0, 0.1, 2, 4}, {0, 1, 4, 8});
        const Status status = core.add_point(c.x_new, 5);
        EXPECT_EQ(status.message(), c.text);
        EXPECT_EQ(Vec(core.x_values().begin(), core.x_values().end()), (Vec{0, 0.1, 2, 4}));
        EXPECT_EQ(core.slopes().size(), 3u);
    }
}


// ---- calculus -----------------------------------------------------------------

TEST(LinearDerivative, IsTheSlopeOfTheSegmentEvalSelects) {
    // Unequal knots (bisection) and equal ones (the equal-spacing index).
    for (const Vec& x : {Vec{0.0, 1.0, 3.0, 4.5}, Vec{0.0, 1.5, 3.0, 4.5}}) {
        const LinearCore core = fitted(x, {1.0, -1.0, 3.0, 0.5});
        const auto k = core.slopes();
        struct Case {
            double q;
            double d1;
        };
        const Case cases[] = {
            {0.5, k[0]},  {1.5, k[1]}, {x[1], k[1]},  // an inner knot: its right segment
            {x[2], k[2]}, {4.0, k[2]},
            {0.0, 0.0},   {4.5, 0.0},  // end knots: the held end values
            {-2.0, 0.0},  {9.0, 0.0},  {-inf, 0.0}, {inf, 0.0},
        };
        for (const Case& c : cases) {
            EXPECT_SAME_BITS(c.d1, testing::derivative(core, c.q, 1)) << "q=" << c.q;
            EXPECT_SAME_BITS(0.0, testing::derivative(core, c.q, 2)) << "q=" << c.q;
            EXPECT_SAME_BITS(0.0, testing::derivative(core, c.q, 7)) << "q=" << c.q;
        }
        for (std::size_t order : {1u, 2u, 5u}) EXPECT_TRUE(std::isnan(testing::derivative(core, nan, order)));
        // Inside a segment the slope is the central difference of the values.
        for (double q : {0.25, 2.0, 3.75}) {
            const double h = 1e-3;
            EXPECT_NEAR((eval(core, q + h) - eval(core, q - h)) / (2 * h), testing::derivative(core, q, 1), 1e-9);
        }
    }
    // A single point is a constant everywhere.
    const LinearCore one = fitted({3.0}, {7.0});
    for (double q : {3.0, -1.0, nan}) {
        EXPECT_SAME_BITS(0.0, testing::derivative(one, q, 1));
        EXPECT_SAME_BITS(0.0, testing::derivative(one, q, 2));
    }
    EXPECT_SAME_BITS_ALL((Vec{7.0, 7.0}), testing::derivative_many(one, 0, {1.0, nan}));
    EXPECT_SAME_BITS_ALL((Vec{0.0, 0.0}), testing::derivative_many(one, 1, {1.0, nan}));
}

TEST(LinearDerivative, BatchesTakeEvalsSegmentOnEveryPath) {
    // Knots in sorted batches, on equal and unequal grids, a large grid with
    // its bucket table, and batches long enough for the wide bisection.
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto check = [&](Vec x, std::size_t queries) {
        Vec y(x.size());
        for (double& v : y) v = unit(gen) * 4 - 2;
        const LinearCore core = fitted(x, y);
        Vec xs;
        for (std::size_t i = 0; i < queries; ++i) {
            xs.push_back(i % 3 == 0 ? x[(i * 7919) % x.size()] : x.front() + (x.back() - x.front()) * (unit(gen) * 1.2 - 0.1));
        }
        testing::expect_derivative_many_equals_derivative(core, xs, 2);
    };
    Vec equal(50), unequal(50);
    for (std::size_t i = 0; i < 50; ++i) {
        equal[i] = 0.25 * static_cast<double>(i);
        unequal[i] = static_cast<double>(i * i) * 0.01;
    }
    check(equal, 300);
    check(unequal, 300);
    check({0.0, 2.0}, 60);
    Vec large(std::size_t{1} << 17);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<double>(i) + 0.5 * std::sin(double(i));
    const LinearCore big = fitted(large, Vec(large.size(), 1.0));
    Vec xs;
    for (int i = 0; i < 400; ++i) xs.push_back(i % 2 ? large[(i * 104729) % large.size()] : unit(gen) * 131072.0);
    std::sort(xs.begin(), xs.end());
    EXPECT_SAME_BITS_ALL(testing::derivative_each(big, 1, xs), testing::derivative_many(big, 1, xs));
}

TEST(LinearIntegral, TrapezoidsAndHeldEndsExactly) {
    const LinearCore core = fitted({0.0, 1.0, 3.0, 4.5}, {1.0, -1.0, 3.0, 0.5});
    const auto k = core.slopes();
    // Held end, a partial segment, a whole one, a partial one and the other
    // held end, added from left to right.
    const double f_half = (0.5 - 0.0) * k[0] + 1.0;
    const double f_4 = (4.0 - 3.0) * k[2] + 3.0;
    double expected = 0.0;
    expected += 1.0 * (0.0 - -2.0);
    expected += ((1.0 + -1.0) * 0.5) * (1.0 - 0.0);
    expected += ((-1.0 + 3.0) * 0.5) * (3.0 - 1.0);
    expected += ((3.0 + 0.5) * 0.5) * (4.5 - 3.0);
    expected += 0.5 * (6.0 - 4.5);
    EXPECT_SAME_BITS(expected, testing::integral(core, -2.0, 6.0));
    EXPECT_SAME_BITS(-expected, testing::integral(core, 6.0, -2.0));
    double partial = 0.0;
    partial += ((f_half + -1.0) * 0.5) * (1.0 - 0.5);
    partial += ((-1.0 + 3.0) * 0.5) * (3.0 - 1.0);
    partial += ((3.0 + f_4) * 0.5) * (4.0 - 3.0);
    EXPECT_SAME_BITS(partial, testing::integral(core, 0.5, 4.0));
    EXPECT_SAME_BITS(1.0 * (-1.0 - -3.0), testing::integral(core, -3.0, -1.0));
    EXPECT_SAME_BITS(0.5 * (9.0 - 5.0), testing::integral(core, 5.0, 9.0));
    EXPECT_SAME_BITS(7.0 * (2.0 - -1.0), testing::integral(fitted({3.0}, {7.0}), -1.0, 2.0));
    EXPECT_EQ(testing::integral(core, -inf, 0.0), inf);

    // Linear data: the integral of 2x + 1 to rounding, held ends included.
    Vec x, y;
    for (double v = -1.0; v <= 3.0; v += 0.37) {
        x.push_back(v);
        y.push_back(2 * v + 1);
    }
    const LinearCore line = fitted(x, y);
    const auto exact = [](double a, double b) { return (b * b + b) - (a * a + a); };
    for (double a : {-0.8, 0.0, 1.11, 2.5}) {
        for (double b : {-0.5, 0.3, 1.11, 2.6}) {
            EXPECT_NEAR(exact(a, b), testing::integral(line, a, b), 1e-13) << a << " " << b;
        }
    }
}

}  // namespace

namespace testing {

template <>
struct ContractTraits<LinearCore> {
    static LinearCore make() { return LinearCore(); }
    static Status fit(LinearCore& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, -1.0, 3.0, 0.5});
        return core.fit({3.0, -1.0, 0.5}, {2.0, 0.0, 7.0});
    }
    static Status fit_invalid(LinearCore& core) { return core.fit({1.0, 0.0, 1.0}, {5.0, 6.0, 7.0}); }
    static std::vector<double> queries() { return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.0, -1.0, 0.25}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
    static std::vector<double> calculus_queries() {
        return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.0, 4.0, -1.0, 2.0, 0.25, -0.5};
    }
    static constexpr std::size_t degree = 1;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Linear, CoreContract, LinearCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Linear, CalculusContract, LinearCore);

}  // namespace testing
}  // namespace ondrivo
