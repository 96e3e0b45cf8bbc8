#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "core/linear_core.hpp"
#include "core/step_core.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double big = std::numeric_limits<double>::max();
const double tiny = std::numeric_limits<double>::denorm_min();

using testing::derivative;
using testing::derivative_many;
using testing::eval;
using testing::eval_each;
using testing::eval_many;
using testing::integral;

constexpr StepKind kinds[] = {StepKind::previous, StepKind::next, StepKind::nearest};

const char* kind_name(StepKind kind) {
    switch (kind) {
        case StepKind::previous: return "previous";
        case StepKind::next: return "next";
        case StepKind::nearest: return "nearest";
    }
    return "?";
}

StepCore fitted(StepKind kind, Vec x, Vec y) {
    StepCore core(kind);
    const Status status = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(status.ok()) << status.message();
    return core;
}

double below(double v) { return std::nextafter(v, -inf); }
double above(double v) { return std::nextafter(v, inf); }

// The value by its definition, from sorted knots: the largest knot <= q, the
// smallest >= q, or the closer of the two around q by distance (exact on the
// grids it is used for), the larger at a tie; end values held beyond.
double oracle(StepKind kind, const Vec& x, const Vec& y, double q) {
    if (std::isnan(q)) return q;
    const std::size_t n = x.size();
    const auto at = [&](auto it) { return static_cast<std::size_t>(it - x.begin()); };
    const std::size_t up = at(std::upper_bound(x.begin(), x.end(), q));  // knots <= q
    switch (kind) {
        case StepKind::previous: return y[up == 0 ? 0 : up - 1];
        case StepKind::next: {
            const std::size_t k = at(std::lower_bound(x.begin(), x.end(), q));
            return y[k == n ? n - 1 : k];
        }
        case StepKind::nearest:
            if (up == 0) return y[0];
            if (up == n) return y[n - 1];
            return q - x[up - 1] < x[up] - q ? y[up - 1] : y[up];
    }
    return nan;
}

// ---- evaluation -----------------------------------------------------------------

TEST(StepEval, EachKindAtKnotsBetweenMidpointsOutsideAndNaN) {
    const StepCore previous = fitted(StepKind::previous, {0, 1, 3, 4}, {10, 20, 30, 40});
    const StepCore next = fitted(StepKind::next, {0, 1, 3, 4}, {10, 20, 30, 40});
    const StepCore nearest = fitted(StepKind::nearest, {0, 1, 3, 4}, {10, 20, 30, 40});
    struct Case {
        double q, previous, next, nearest;
    };
    const Case cases[] = {
        {-inf, 10, 10, 10},      {-1, 10, 10, 10},  {0, 10, 10, 10},  // below, the first knot
        {0.25, 10, 20, 10},      {0.5, 10, 20, 20},                   // midway: the larger knot's
        {below(0.5), 10, 20, 10}, {1, 20, 20, 20},                    // an inner knot
        {above(1), 20, 30, 20},  {1.999, 20, 30, 20}, {2, 20, 30, 30}, {below(3), 20, 30, 30},
        {3, 30, 30, 30},         {3.5, 30, 40, 40},                   // the last knot, above
        {4, 40, 40, 40},         {9, 40, 40, 40},   {inf, 40, 40, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(previous, c.q), c.previous) << "q = " << c.q;
        EXPECT_EQ(eval(next, c.q), c.next) << "q = " << c.q;
        EXPECT_EQ(eval(nearest, c.q), c.nearest) << "q = " << c.q;
    }
    for (const StepCore* core : {&previous, &next, &nearest}) EXPECT_TRUE(std::isnan(eval(*core, nan)));
}

// The midpoint of two knots is the rounded one, also where lo + hi
// overflows; between neighbouring doubles, whose midpoint rounds to lo, each
// knot keeps its own value. `m` is the first query that takes hi's value, and
// the integral over [lo, hi] splits there too.
TEST(StepEval, NearestSplitsAtTheRoundedMidpoint) {
    struct Case {
        double lo, hi, m;
    };
    const Case cases[] = {
        {0x1p1023, 0x1.8p1023, 0x1.4p1023},  // lo + hi overflows
        {-0x1.8p1023, -0x1p1023, -0x1.4p1023},
        {-big, big, 0.0},
        {1.0, above(1.0), above(1.0)},                    // neighbours: 1 + ulp/2 rounds to 1
        {3 * tiny, 6 * tiny, 4 * tiny},                   // 4.5 tiny rounds to 4 (halves would give 2 + 3)
        {0.0, 3 * tiny, 2 * tiny},                        // 1.5 tiny rounds to 2
        {-inf, 0.0, -big},                                // only -inf itself is nearest to -inf
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "[" << testing::exact_text(c.lo) << ", " << testing::exact_text(c.hi)
                                          << "]");
        const StepCore core = fitted(StepKind::nearest, {c.hi, c.lo}, {1.0, 2.0});  // y[lo] = 2, y[hi] = 1
        EXPECT_EQ(eval(core, c.lo), 2.0);
        EXPECT_EQ(eval(core, below(c.m)), 2.0);
        EXPECT_EQ(eval(core, c.m), 1.0);
        EXPECT_EQ(eval(core, c.hi), 1.0);
        if (std::isfinite(c.lo)) {
            EXPECT_EQ(integral(core, c.lo, c.hi), 2.0 * (c.m - c.lo) + 1.0 * (c.hi - c.m));
        }
    }
}

// The midpoints of a whole grid, taken a block of segments at a time, are
// those of each pair of neighbouring knots on its own, wherever a pair that
// needs more than (lo + hi) * 0.5 lies (an overflowing sum, neighbouring
// doubles, an infinity, subnormals; at either place in a vector, in a block
// with others or in the segments after the vectors): each pair's split, seen
// from the queries around its candidates, is where the pair alone puts it.
TEST(StepEval, NearestMidpointsOfAGridAreThoseOfEachPair) {
    // The first block's one pair that needs more is -inf's, in the first lane.
    Vec x = {-inf, -big, -1, 0, 3 * tiny, 6 * tiny};
    for (int i = 0; i <= 600; ++i) {
        const double knot = 1.0 + i * 0x1p-10;
        x.push_back(knot);
        // Neighbouring doubles in the second block of 256 segments only.
        if (i == 250 || i == 251 || i == 400) x.push_back(above(knot));
    }
    // In the last block one pair alone overflows: in the segments after the
    // vectors, and in the second lane when the grid starts one knot later.
    x.insert(x.end(), {0x1p1023, big});
    for (const std::size_t first : {0u, 1u}) {
        const Vec knots(x.begin() + static_cast<std::ptrdiff_t>(first), x.end());
        Vec y(knots.size());
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i);
        const StepCore grid = fitted(StepKind::nearest, knots, y);
        for (std::size_t s = 0; s + 1 < knots.size(); ++s) {
            const double lo = knots[s], hi = knots[s + 1];
            SCOPED_TRACE(::testing::Message() << "[" << testing::exact_text(lo) << ", " << testing::exact_text(hi)
                                              << "]");
            const StepCore pair = fitted(StepKind::nearest, {lo, hi}, {y[s], y[s + 1]});
            const double sum = (lo + hi) * 0.5, halves = lo * 0.5 + hi * 0.5;
            for (double q : {lo, above(lo), below(sum), sum, above(sum), below(halves), halves, above(halves),
                             below(hi), hi}) {
                if (!(lo <= q && q <= hi)) continue;  // an overflowing candidate
                ASSERT_SAME_BITS(eval(pair, q), eval(grid, q)) << "q = " << testing::exact_text(q);
            }
        }
    }
}

// ---- fit --------------------------------------------------------------------

TEST(StepFit, SortsAsTheLinearFamilySorts) {
    const Vec x = {3, -1, 2, 0.5, 7, -4};
    const Vec y = {30, -10, 20, 5, 70, -40};
    const LinearCore linear = testing::fitted_core<LinearCore>(x, y);
    for (StepKind kind : kinds) {
        const StepCore core = fitted(kind, x, y);
        EXPECT_EQ(core.kind(), kind);
        EXPECT_EQ(Vec(core.x_values().begin(), core.x_values().end()),
                  Vec(linear.x_values().begin(), linear.x_values().end()));
        EXPECT_EQ(Vec(core.y_values().begin(), core.y_values().end()),
                  Vec(linear.y_values().begin(), linear.y_values().end()));
        EXPECT_EQ(core.size(), x.size());
    }
    EXPECT_EQ(eval(fitted(StepKind::previous, x, y), 2.5), 20.0);
    EXPECT_EQ(eval(fitted(StepKind::next, x, y), 2.5), 30.0);
}

// Each check in its order (each case also breaks every later one), by the
// fit that takes vectors and by the one that reads arrays, and a failed fit
// leaves the core as it was: unfitted, or the earlier fit in force.
TEST(StepFit, RefusesBadDataInOrderAndKeepsTheEarlierFit) {
    struct Case {
        Vec x, y;
        const char* text;
    };
    const Case cases[] = {
        {{nan, 1}, {1}, "x and y must have the same length (2 vs 1)"},
        {{}, {}, "x and y cannot be empty"},
        {{1, nan, 1}, {1, 2, 3}, "x values must not be NaN"},
        {{nan}, {1}, "x values must not be NaN"},  // a lone knot, with no pair to compare
        {{2, 1, 2}, {1, 2, 3}, "x values must be distinct"},
        {{-0.0, 0.0}, {1, 2}, "x values must be distinct"},
    };
    const Vec queries = {-1, 0, 0.5, 1, 1.5, 2, 5, nan};
    const auto fit_vectors = [](StepCore& core, const Case& c) { return core.fit(c.x, c.y); };
    const auto fit_arrays = [](StepCore& core, const Case& c) {
        return core.fit(std::span<const double>(c.x), std::span<const double>(c.y));
    };
    for (StepKind kind : kinds) {
        for (const Case& c : cases) {
            for (const auto& fit : {+fit_vectors, +fit_arrays}) {
                StepCore unfitted(kind);
                Status status = fit(unfitted, c);
                EXPECT_EQ(status.message(), c.text);
                EXPECT_FALSE(unfitted.is_fitted());

                StepCore core = fitted(kind, {2, 0, 1}, {7, 5, 6});
                const Vec before = eval_each(core, queries);
                status = fit(core, c);
                EXPECT_EQ(status.message(), c.text);
                EXPECT_SAME_BITS_ALL(before, eval_each(core, queries));
                EXPECT_EQ(core.size(), 3u);
            }
        }
    }
}

// The fit from arrays tells strictly increasing numbers by one pass at the
// processor's width: one fault anywhere (in the first block, across a block
// boundary, in the last whole block, in the pairs after it) is found at
// every width, for each kind: two knots out of order are sorted as the
// vector fit sorts them, a NaN or a repeated knot (-0 beside +0 among them)
// is refused with the vector fit's text, and a refused fit keeps the
// earlier one.
TEST(StepFit, FitFromArraysFindsOneFaultAnywhereAtEveryWidth) {
    Vec x(3000), y(3000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i) - 1500.0;
        y[i] = std::sin(0.01 * static_cast<double>(i));
    }
    Vec queries;
    for (double q = -1502.0; q <= 1502.0; q += 0.25) queries.push_back(q);
    const auto fit = [](StepCore& core, const Vec& xs, const Vec& ys) {
        return core.fit(std::span<const double>(xs), std::span<const double>(ys));
    };
    for (StepKind kind : kinds) {
        SCOPED_TRACE(kind_name(kind));
        testing::at_each_simd_level([&](auto) {
            StepCore core = fitted(kind, x, y);
            const Vec before = eval_each(core, queries);
            for (const std::size_t at : {1u, 7u, 1024u, 1025u, 2047u, 2049u, 2990u, 2999u}) {
                SCOPED_TRACE(::testing::Message() << "at " << at);
                Vec swapped = x;
                std::swap(swapped[at - 1], swapped[at]);
                ASSERT_TRUE(fit(core, swapped, y).ok());
                const StepCore sorted = fitted(kind, swapped, y);
                EXPECT_SAME_BITS_ALL(Vec(sorted.x_values().begin(), sorted.x_values().end()),
                                     Vec(core.x_values().begin(), core.x_values().end()));
                EXPECT_SAME_BITS_ALL(Vec(sorted.y_values().begin(), sorted.y_values().end()),
                                     Vec(core.y_values().begin(), core.y_values().end()));
                EXPECT_SAME_BITS_ALL(eval_each(sorted, queries), eval_each(core, queries));

                ASSERT_TRUE(fit(core, x, y).ok());
                Vec faulty = x;
                faulty[at] = nan;
                EXPECT_EQ(fit(core, faulty, y).message(), "x values must not be NaN");
                faulty[at] = faulty[at - 1];
                EXPECT_EQ(fit(core, faulty, y).message(), "x values must be distinct");
                EXPECT_SAME_BITS_ALL(before, eval_each(core, queries));
            }
            Vec zeros = x;
            zeros[1499] = -0.0;
            zeros[1500] = 0.0;
            EXPECT_EQ(fit(core, zeros, y).message(), "x values must be distinct");
        });
    }
}

// A refit from arrays fills the last fit's arrays when they are of about its
// size and new ones otherwise (growing, shrinking within half, shrinking
// further, down to one point and back): each time the fit of copies, bit for
// bit, in its knots, its values and every evaluation. Arrays of the core's
// own (all of them, or a part) are read before anything is overwritten.
TEST(StepFit, RefitFromArraysEqualsTheFitOfCopies) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> step(0.5, 1.5), value(-1.0, 1.0);
    const auto data = [&](std::size_t n) {
        Vec x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = i == 0 ? -3.0 : x[i - 1] + step(random);
            y[i] = value(random);
        }
        return std::pair(x, y);
    };
    const auto check = [](const StepCore& core, const StepCore& copies) {
        EXPECT_SAME_BITS_ALL(Vec(copies.x_values().begin(), copies.x_values().end()),
                             Vec(core.x_values().begin(), core.x_values().end()));
        EXPECT_SAME_BITS_ALL(Vec(copies.y_values().begin(), copies.y_values().end()),
                             Vec(core.y_values().begin(), core.y_values().end()));
        const auto x = copies.x_values();
        Vec queries = {nan, -inf, inf, x.front() - 1, x.back() + 1};
        for (std::size_t k = 0; k < x.size(); ++k) {
            queries.insert(queries.end(), {x[k], below(x[k]), above(x[k])});
            if (k + 1 < x.size()) queries.push_back((x[k] + x[k + 1]) * 0.5);
        }
        EXPECT_SAME_BITS_ALL(eval_each(copies, queries), eval_each(core, queries));
        EXPECT_SAME_BITS_ALL(eval_many(copies, queries), eval_many(core, queries));
        std::sort(queries.begin(), queries.end() - 1);
        EXPECT_SAME_BITS_ALL(eval_many(copies, queries), eval_many(core, queries));
        EXPECT_EQ(integral(copies, x.front() - 1, x.back() + 1), integral(core, x.front() - 1, x.back() + 1));
    };
    for (StepKind kind : kinds) {
        SCOPED_TRACE(kind_name(kind));
        StepCore core(kind);
        for (const std::size_t n : {1000u, 900u, 1000u, 2500u, 1000u, 400u, 1u, 2u, 3u, 1u}) {
            SCOPED_TRACE(::testing::Message() << n << " points");
            const auto [x, y] = data(n);
            ASSERT_TRUE(core.fit(std::span<const double>(x), std::span<const double>(y)).ok());
            check(core, fitted(kind, x, y));
        }
        const auto [x, y] = data(600);
        ASSERT_TRUE(core.fit(std::span<const double>(x), std::span<const double>(y)).ok());
        ASSERT_TRUE(core.fit(core.x_values(), core.y_values()).ok());
        check(core, fitted(kind, x, y));
        // The knots shifted by one against the values, from the core's own arrays.
        ASSERT_TRUE(core.fit(core.x_values().subspan(1), core.y_values().first(599)).ok());
        check(core, fitted(kind, Vec(x.begin() + 1, x.end()), Vec(y.begin(), y.end() - 1)));
        // The values as knots and the knots as values (both increasing): each
        // array is read before the other is refilled.
        const Vec u = data(600).first;
        ASSERT_TRUE(core.fit(std::span<const double>(u), std::span<const double>(x)).ok());
        ASSERT_TRUE(core.fit(core.y_values(), core.x_values()).ok());
        check(core, fitted(kind, x, u));
    }
}

// ---- single calls and batches ------------------------------------------------------

// Every path a batch can take (the sorted cursor over knots hit exactly, the
// equal-spacing index, bisection in blocks at each vector level, the bucket
// table of a large grid) gives what eval gives, and eval what the kind says.
TEST(StepBatch, EqualsEvalAndTheDefinitionOnEveryPath) {
    struct Grid {
        const char* name;
        Vec x;
        bool midpoints;  // the midpoints are exact, and tie
        bool equal;      // passes the equal-spacing test
    };
    Vec large((std::size_t{1} << 17) + 5);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<double>(i) + static_cast<double>(i % 3) * 0.25;
    }
    ASSERT_GE(large.size(), detail::BucketIndex::min_knots);
    Vec halves(33), tenths(50);
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<double>(i) * 0.5;
    for (std::size_t i = 0; i < tenths.size(); ++i) tenths[i] = static_cast<double>(i) * 0.1;
    const Grid grids[] = {
        {"uneven", {-3, -1, 0, 0.5, 2, 2.25, 8}, true, false},
        {"halves", halves, true, true},
        {"tenths", tenths, false, true},  // the index may land beside a knot
        // Equally spaced only by the test's absolute tolerance: the index is
        // far off, and the segment is searched.
        {"tolerance", {0, 1e-300, 1e-16, 2e-16, 3e-16, 4e-16}, false, true},
        {"large", large, true, false},
    };
    std::mt19937_64 random(7);
    for (const Grid& grid : grids) {
        SCOPED_TRACE(grid.name);
        ASSERT_EQ(uniform_inv_step(grid.x).has_value(), grid.equal);
        const std::size_t n = grid.x.size();
        Vec y(n);
        for (std::size_t i = 0; i < n; ++i) y[i] = static_cast<double>((i * 7919) % 1000) - 500.0;
        Vec sorted = {-inf, grid.x[0] - 1, grid.x[n - 1] + 1, inf};
        for (std::size_t k = 0; k < n; ++k) {
            sorted.push_back(grid.x[k]);
            if (k % 7 == 0 || n < 1000) {
                sorted.push_back(below(grid.x[k]));
                sorted.push_back(above(grid.x[k]));
            }
            if (k + 1 < n) {
                const double lo = grid.x[k], hi = grid.x[k + 1];
                sorted.push_back(lo + (hi - lo) * 0.25);
                if (grid.midpoints) sorted.push_back((lo + hi) * 0.5);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        Vec shuffled = sorted;
        shuffled.push_back(nan);
        std::shuffle(shuffled.begin(), shuffled.end(), random);

        for (StepKind kind : kinds) {
            SCOPED_TRACE(kind_name(kind));
            const StepCore core = fitted(kind, grid.x, y);
            testing::at_each_simd_level([&](auto) {
                // The unsorted batch first: on the large grid it fills the
                // table that the single calls then search too.
                const Vec batch = eval_many(core, shuffled);
                const Vec single = eval_each(core, shuffled);
                ASSERT_SAME_BITS_ALL(single, batch);
                for (std::size_t i = 0; i < shuffled.size(); ++i) {
                    ASSERT_SAME_BITS(oracle(kind, grid.x, y, shuffled[i]), single[i]) << "q = " << shuffled[i];
                }
                ASSERT_SAME_BITS_ALL(eval_each(core, sorted), eval_many(core, sorted));
                Vec in_place = sorted;
                ASSERT_TRUE(core.eval_many(in_place, in_place).ok());
                ASSERT_SAME_BITS_ALL(eval_each(core, sorted), in_place);
            });
        }
    }
}

// ---- calculus ------------------------------------------------------------------

TEST(StepCalculus, EveryDerivativeIsZeroAndNaNAtNaN) {
    const Vec qs = {-inf, -2, 0, 0.5, 1, 2, 3, 3.5, 4, 9, inf, nan};
    for (StepKind kind : kinds) {
        SCOPED_TRACE(kind_name(kind));
        const StepCore core = fitted(kind, {0, 1, 3, 4}, {10, 20, 30, 40});
        EXPECT_SAME_BITS_ALL(eval_each(core, qs), derivative_many(core, 0, qs));
        for (std::size_t order : {1u, 2u, 7u}) {
            for (double q : qs) EXPECT_SAME_BITS(std::isnan(q) ? nan : 0.0, derivative(core, q, order)) << q;
            EXPECT_SAME_BITS_ALL(testing::derivative_each(core, order, qs), derivative_many(core, order, qs));
        }
    }
}

// The held values times their lengths, added left to right, exact here:
// y[0] below x[0], y[n-1] above x[n-1], and on each segment y[s], y[s+1], or
// y[s] up to the midpoint and y[s+1] from it.
TEST(StepCalculus, IntegralsAreTheHeldValuesTimesTheirLengths) {
    struct Case {
        StepKind kind;
        double a, b, area;
    };
    const Case cases[] = {
        {StepKind::previous, -1, 5, 10 + 10 + 20 * 2 + 30 + 40},
        {StepKind::next, -1, 5, 10 + 20 + 30 * 2 + 40 + 40},
        {StepKind::nearest, -1, 5, 10 + (5 + 10) + (20 + 30) + (15 + 20) + 40},
        {StepKind::previous, 0.25, 3.5, 10 * 0.75 + 20 * 2 + 30 * 0.5},
        {StepKind::next, 0.25, 3.5, 20 * 0.75 + 30 * 2 + 40 * 0.5},
        {StepKind::nearest, 0.25, 3.5, (10 * 0.25 + 20 * 0.5) + (20 + 30) + 30 * 0.5},
        {StepKind::nearest, 0.5, 2, 20 * 1.5},  // from one midpoint to the next
        {StepKind::nearest, 1.25, 1.75, 20 * 0.5},
        {StepKind::previous, -3, -2, 10},  // beyond the ends
        {StepKind::next, 6, 8, 40 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kind_name(c.kind) << " from " << c.a << " to " << c.b);
        const StepCore core = fitted(c.kind, {3, 0, 4, 1}, {30, 10, 40, 20});
        EXPECT_EQ(integral(core, c.a, c.b), c.area);
        EXPECT_SAME_BITS(-c.area, integral(core, c.b, c.a));
        // Additive over a split at a knot, at a midpoint and anywhere else.
        for (double split : {0.0, 1.0, 2.0, 3.0, 0.5, 3.75}) {
            if (split <= c.a || split >= c.b) continue;
            EXPECT_EQ(integral(core, c.a, split) + integral(core, split, c.b), c.area) << "split at " << split;
        }
    }
    const StepCore negative = fitted(StepKind::previous, {0, 1}, {-1, -2});
    EXPECT_SAME_BITS(0.0, integral(negative, 0.5, 0.5));
    EXPECT_SAME_BITS(0.5, integral(negative, 0.5, 0));
    EXPECT_TRUE(std::isnan(integral(negative, nan, 1)));
    EXPECT_TRUE(std::isnan(integral(negative, 0, nan)));
    EXPECT_SAME_BITS(-inf, integral(negative, 0, inf));
}

// ---- one point ----------------------------------------------------------------------

TEST(StepOnePoint, IsAConstantWithNaNAtNaN) {
    const Vec qs = {-inf, -1e300, 0, 2.5, 3, 1e300, inf, nan};
    for (StepKind kind : kinds) {
        SCOPED_TRACE(kind_name(kind));
        const StepCore core = fitted(kind, {2.5}, {-4});
        const Vec expected = {-4, -4, -4, -4, -4, -4, -4, nan};
        EXPECT_SAME_BITS_ALL(expected, eval_each(core, qs));
        EXPECT_SAME_BITS_ALL(expected, eval_many(core, qs));
        Vec in_place = qs;
        ASSERT_TRUE(core.eval_many(in_place, in_place).ok());
        EXPECT_SAME_BITS_ALL(expected, in_place);
        EXPECT_SAME_BITS_ALL(expected, derivative_many(core, 0, qs));
        EXPECT_SAME_BITS_ALL((Vec{0, 0, 0, 0, 0, 0, 0, nan}), derivative_many(core, 1, qs));
        EXPECT_SAME_BITS(0.0, derivative(core, 3, 2));
        EXPECT_EQ(integral(core, 1, 4), -12.0);
        EXPECT_EQ(integral(core, 4, 1), 12.0);
        EXPECT_SAME_BITS(0.0, integral(core, 1, 1));
    }
}

}  // namespace

// ---- the contract every family keeps, for each kind ---------------------------

template <StepKind K>
struct StepOf : StepCore {
    StepOf() noexcept : StepCore(K) {}
};

namespace testing {

template <StepKind K>
struct ContractTraits<StepOf<K>> {
    static StepOf<K> make() { return {}; }
    static Status fit(StepOf<K>& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, -1.0, 3.0, 0.5});
        return core.fit({3.0, -1.0, 0.5}, {2.0, 0.0, 7.0});
    }
    static Status fit_invalid(StepOf<K>& core) { return core.fit({1.0, 0.0, 1.0}, {5.0, 6.0, 7.0}); }
    // Inner knots and midpoints among them: a step takes a knot from either side.
    static std::vector<double> queries() {
        return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.0, 1.75, 4.0, -1.0, 2.0, 0.25, 3.0, 1.5, -0.25, 3.0};
    }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
    static constexpr std::size_t degree = 0;
};

using PreviousStep = StepOf<StepKind::previous>;
using NextStep = StepOf<StepKind::next>;
using NearestStep = StepOf<StepKind::nearest>;
INSTANTIATE_TYPED_TEST_SUITE_P(StepPrevious, CoreContract, PreviousStep);
INSTANTIATE_TYPED_TEST_SUITE_P(StepNext, CoreContract, NextStep);
INSTANTIATE_TYPED_TEST_SUITE_P(StepNearest, CoreContract, NearestStep);
INSTANTIATE_TYPED_TEST_SUITE_P(StepPrevious, CalculusContract, PreviousStep);
INSTANTIATE_TYPED_TEST_SUITE_P(StepNext, CalculusContract, NextStep);
INSTANTIATE_TYPED_TEST_SUITE_P(StepNearest, CalculusContract, NearestStep);

}  // namespace testing
}  // namespace ondrivo
