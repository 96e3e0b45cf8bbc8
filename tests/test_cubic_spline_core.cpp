/*
 * Tests the cubic spline core against its own arithmetic: spline_formula and piece_value restate
 * the fitting and evaluation steps with one floating-point operation per line, so the core's
 * segments and values can be compared bit for bit. Piece selection is restated per path: a single
 * lookup uses the index on equally spaced knots and bisection otherwise, while a sorted batch
 * walks a cursor that takes an inner knot from its left piece. Random knots on unequal and equally
 * spaced grids, NaN queries and NaN knots drive these checks, followed by derivative and integral
 * checks against the per-piece formulas. ContractTraits then plugs the core into the shared typed
 * contract suites.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/cubic_spline_core.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
// Quiet NaN and infinity used as query values and as knots in the non-finite tests below.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing::eval;
using testing::eval_each;
using testing::eval_many;

// Builds a core fitted to x and y through the shared support helper, so tests can start from a
// fitted core in one call.
CubicSplineCore fitted(Vec x, Vec y) { return testing::fitted_core<CubicSplineCore>(std::move(x), std::move(y)); }

// ---- the stated formulas, one rounding per line --------------------------------

std::vector<SplineSegment> spline_formula(const Vec& x, const Vec& y) {
    // Restates the not-a-knot fit: c holds half the second derivative at each knot, found from a
    // tridiagonal system for the inner knots, and each piece's b and d follow from c, h and delta.
    // Each line does a single rounding so the result can match the core's segments exactly.
    const std::size_t n = x.size();
    Vec h(n - 1), delta(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        const double dy = y[i + 1] - y[i];
        // delta[i] is the slope of the chord over interval i, and h[i] is its width.
        delta[i] = dy / h[i];
    }
    // For n == 2 c stays all zero, so the one piece is the straight chord, for example x = {1, 3},
    // y = {2, 6} gives b = 2.
    Vec c(n, 0.0);
    if (n == 3) {
        const double num = delta[1] - delta[0];
        const double den = h[0] + h[1];
        // Three knots give one parabola with a constant c: x = {0, 1, 3}, y = {1, 2, 10} gives h =
        // {1, 2}, delta = {1, 4} and c = (4 - 1) / 3 = 1.
        c = Vec(3, num / den);
    } else if (n >= 4) {
        // The tridiagonal rows: sub-diagonal s, diagonal g, super-diagonal u,
        // right-hand side q.
        const std::size_t m = n - 2;
        // Row r stands for the unknown c[r + 1], so the m = n - 2 rows cover the inner knots; s[0]
        // and u[m - 1] lie outside the matrix and are never read.
        Vec s(m), g(m), u(m), q(m);
        for (std::size_t r = 0; r < m; ++r) {
            const double dd = delta[r + 1] - delta[r];
            q[r] = 3.0 * dd;
            // Only rows with neighbours on both sides get the plain coefficients here; the first
            // and last rows are rewritten below, and for n = 4 (m = 2) no row is inner at all.
            if (r > 0 && r + 1 < m) {
                s[r] = h[r];
                const double hh = h[r] + h[r + 1];
                g[r] = 2.0 * hh;
                u[r] = h[r + 1];
            }
        }
        {
            // The first row has c[0] = ((h0 + h1) c[1] - h0 c[2]) / h1 substituted in, which gives
            // g[0] = (2h1² + 3h0h1 + h0²) / h1 and u[0] = (h1² - h0²) / h1.
            const double h0 = h[0], h1 = h[1];
            const double h1_sq = h1 * h1;
            const double two_h1_sq = 2.0 * h1_sq;
            const double three_h0 = 3.0 * h0;
            const double three_h0_h1 = three_h0 * h1;
            const double h0_sq = h0 * h0;
            const double g_sum = two_h1_sq + three_h0_h1;
            const double g_num = g_sum + h0_sq;
            g[0] = g_num / h1;
            const double u_num = h1_sq - h0_sq;
            u[0] = u_num / h1;
        }
        {
            // The last row is the mirror image, with c[n - 1] taken from c[n - 2] and c[n - 3]
            // using the last two widths a and b.
            const double a = h[n - 3], b = h[n - 2];
            const double a_sq = a * a;
            const double b_sq = b * b;
            const double s_num = a_sq - b_sq;
            s[m - 1] = s_num / a;
            const double two_a_sq = 2.0 * a_sq;
            const double three_a = 3.0 * a;
            const double three_a_b = three_a * b;
            const double g_sum = two_a_sq + three_a_b;
            const double g_num = g_sum + b_sq;
            g[m - 1] = g_num / a;
        }
        // Thomas, without pivoting.
        Vec up(m), qp(m), z(m);
        // Forward sweep: up and qp are the super-diagonal and right-hand side after each row has
        // been divided by its reduced diagonal. A zero den yields infinities or NaN rather than a
        // failure.
        up[0] = u[0] / g[0];
        qp[0] = q[0] / g[0];
        for (std::size_t r = 1; r < m; ++r) {
            const double su = s[r] * up[r - 1];
            const double den = g[r] - su;
            const double w = 1.0 / den;
            // up[m - 1] would only feed a row after the last one, so it is left unset.
            if (r < m - 1) up[r] = u[r] * w;
            const double qs = qp[r - 1] * s[r];
            const double diff = q[r] - qs;
            qp[r] = w * diff;
        }
        // Back substitution from the last row upward. The loop condition r-- > 0 visits m - 2 down
        // to 0 without wrapping the unsigned index.
        z[m - 1] = qp[m - 1];
        for (std::size_t r = m - 1; r-- > 0;) {
            const double zu = z[r + 1] * up[r];
            z[r] = qp[r] - zu;
        }
        // The solved unknowns are c at knots 1 through n - 2.
        for (std::size_t r = 0; r < m; ++r) c[r + 1] = z[r];
        // Not-a-knot end values.
        const double h01 = h[0] + h[1];
        // These end values make the third derivative, and so d, equal on the first two pieces and
        // likewise on the last two.
        const double first_num = h01 * c[1] - h[0] * c[2];
        c[0] = first_num / h[1];
        const double hl = h[n - 3] + h[n - 2];
        const double last_num = hl * c[n - 2] - h[n - 2] * c[n - 3];
        c[n - 1] = last_num / h[n - 3];
    }
    std::vector<SplineSegment> segments(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double two_c = 2.0 * c[i];
        const double sum = two_c + c[i + 1];
        const double times_h = sum * h[i];
        const double third = times_h / 3.0;
        const double dc = c[i + 1] - c[i];
        const double three_h = 3.0 * h[i];
        // With the parabola above, piece 1 gets b = 4 - (2·1 + 1)·2/3 = 2 and d = 0, the slope and
        // cubic term of x² + 1 at x = 1.
        segments[i] = {y[i], delta[i] - third, c[i], dc / three_h, x[i]};
    }
    return segments;
}

// Evaluates piece k at q in Horner order ((d t + c) t + b) t + a, where t is measured from the
// piece's start; this is the evaluation the path tests compare against bit for bit.
double piece_value(const CubicSplineCore& core, std::size_t k, double q) {
    const SplineSegment& p = core.segments()[k];
    const double t = q - p.x_start;
    const double dt = p.d * t;
    const double dt_c = dt + p.c;
    const double times_t = dt_c * t;
    const double plus_b = times_t + p.b;
    const double times_t2 = plus_b * t;
    return times_t2 + p.a;
}

// Piece selection: the ends first, then the path's own rule for the inside.
enum class Path { index, bisection, cursor };

// Returns the piece index a path should use for q. Queries at or beyond either end always use the
// end pieces, so only the inner rule differs between paths.
std::size_t piece_for(const CubicSplineCore& core, double q, Path path) {
    const auto x = core.x_values();
    const std::size_t last = core.size() - 2;
    if (q <= x.front()) return 0;
    if (q >= x.back()) return last;
    switch (path) {
        case Path::index: {
            // Only valid when uniform_inv_step() has a value. For example, on the equal grid q =
            // -4 + 0.375·2.5 gives k = floor(2.5) = 2.
            const double k = std::floor((q - x.front()) * *core.uniform_inv_step());
            // The negated test sends both negative rounding results and NaN to piece 0.
            if (!(k > 0.0)) return 0;
            // Rounding can push k to n - 1 just below the last knot; the clamp keeps it on the
            // last piece.
            return std::min(static_cast<std::size_t>(k), last);
        }
        case Path::bisection:  // a hit at x[i] gives i, else the largest knot below
            return static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin()) - 1;
        case Path::cursor:  // the first knot >= q ends the piece
            // With x = {0, 1, 2} and q = 1, bisection gives piece 1 but the cursor gives piece 0.
            return static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), q) - x.begin()) - 1;
    }
    return 0;
}

// Steps are drawn from [0.01, 2.0), so the knots strictly increase and their spacing is rarely
// equal.
Vec unequal_grid(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> step(0.01, 2.0);
    Vec x(n);
    x[0] = -2.9;
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
    return x;
}

Vec equal_grid(std::size_t n) {
    Vec x(n);
    // Each knot is a multiple of 1/8 of small magnitude, so it is exact in double and every
    // difference is exactly 0.375.
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.375 * static_cast<double>(i) - 4.0;
    return x;
}

// Ordinates are drawn from a normal distribution with standard deviation 10, so pieces have
// sizeable curvature.
Vec values(std::mt19937_64& rng, std::size_t n) {
    std::normal_distribution<double> d(0.0, 10.0);
    Vec y(n);
    for (double& v : y) v = d(rng);
    return y;
}

// Queries inside, on every knot, outside on both sides.
Vec queries(std::mt19937_64& rng, const Vec& x) {
    // Uniform queries span the data widened by 20% on each side, so both extrapolation ends are
    // exercised.
    const double span = x.back() - x.front();
    std::uniform_real_distribution<double> u(x.front() - 0.2 * span, x.back() + 0.2 * span);
    Vec q(x.begin(), x.end());
    for (int i = 0; i < 500; ++i) q.push_back(u(rng));
    // Shuffling keeps the batch unsorted, so eval_many takes its unsorted path.
    std::shuffle(q.begin(), q.end(), rng);
    return q;
}

// ---- fit ----------------------------------------------------------------------

TEST(CubicSplineFit, RefusesBadDataInOrderAndChangesNothing) {
    struct Case {
        Vec x, y;
        const char* text;
    };
    // The order of the cases pins the order of the checks: the length mismatch is reported before
    // the point count, and the count before monotonicity.
    const Case cases[] = {
        {{0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {{0}, {0, 1}, "x and y must have the same length (1 vs 2)"},  // before the count
        {{}, {}, "Cubic spline interpolation requires at least 2 data points"},
        {{1}, {1}, "Cubic spline interpolation requires at least 2 data points"},
        {{0, 0, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {{1, 0}, {0, 1}, "x values must be strictly increasing"},
        {{0, 2, 1, 3}, {0, 1, 2, 3}, "x values must be strictly increasing"},
    };
    for (const Case& c : cases) {
        // A failed fit on a fresh core must leave it unfitted with no segments.
        CubicSplineCore unfitted;
        EXPECT_EQ(unfitted.fit(c.x, c.y).message(), c.text);
        EXPECT_FALSE(unfitted.is_fitted());
        EXPECT_TRUE(unfitted.segments().empty());

        // A failed refit must leave a fitted core's values, bit for bit, and its size exactly as
        // they were.
        CubicSplineCore core = fitted({0, 1, 2, 4}, {1, -1, 3, 0.5});
        const Vec before = eval_each(core, {-1, 0.5, 1.5, 3, 5});
        EXPECT_EQ(core.fit(c.x, c.y).message(), c.text);
        EXPECT_SAME_BITS_ALL(before, eval_each(core, {-1, 0.5, 1.5, 3, 5}));
        EXPECT_EQ(core.size(), 4u);
    }
}

// The core's pieces are the formulas', field for field.
void expect_formula_pieces(const CubicSplineCore& core, const Vec& x, const Vec& y) {
    const std::size_t n = x.size();
    const std::vector<SplineSegment> expected = spline_formula(x, y);
    // ASSERT stops the test before the loop can index past a short segment list.
    ASSERT_EQ(core.segments().size(), n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const SplineSegment& got = core.segments()[i];
        EXPECT_SAME_BITS(expected[i].a, got.a) << "n=" << n << " piece " << i;
        EXPECT_SAME_BITS(expected[i].b, got.b) << "n=" << n << " piece " << i;
        EXPECT_SAME_BITS(expected[i].c, got.c) << "n=" << n << " piece " << i;
        EXPECT_SAME_BITS(expected[i].d, got.d) << "n=" << n << " piece " << i;
        EXPECT_SAME_BITS(expected[i].x_start, got.x_start) << "n=" << n << " piece " << i;
    }
}

TEST(CubicSplineFit, SegmentsFollowTheFormulasBitForBit) {
    std::mt19937_64 rng(31);
    // The sizes cover the n = 2 and n = 3 branches, n = 4 with no inner rows, and large systems.
    for (std::size_t n : {2u, 3u, 4u, 5u, 6u, 7u, 50u, 300u}) {
        for (const Vec& x : {unequal_grid(rng, n), equal_grid(n)}) {
            const Vec y = values(rng, n);
            expect_formula_pieces(fitted(x, y), x, y);
        }
    }
}

// One core refitted with fewer and more points, working in its last array
// where that is about large enough: every refit has the formulas' pieces.
TEST(CubicSplineFit, RefitsFollowTheFormulasWhateverArrayTheyWorkIn) {
    std::mt19937_64 rng(32);
    CubicSplineCore core;
    for (std::size_t n : {300u, 200u, 160u, 290u, 50u, 7u, 2u}) {
        const Vec x = unequal_grid(rng, n);
        const Vec y = values(rng, n);
        ASSERT_TRUE(core.fit(x, y).ok());
        expect_formula_pieces(core, x, y);
    }
}

TEST(CubicSplineFit, DetectsEqualSpacingAndCountsPieces) {
    struct Case {
        Vec x;
        std::optional<double> inv_step;
    };
    // The expected value is the reciprocal of the step: a spacing of 0.25 gives 4.0, while a last
    // gap of 1.001 breaks equal spacing.
    const Case cases[] = {
        {{0, 1}, std::nullopt},  // two points never count
        {{0, 1, 2}, 1.0},
        {{0, 1, 2, 3}, 1.0},
        {{0, 0.25, 0.5, 0.75, 1.0}, 4.0},
        {{0, 1, 2, 3.001}, std::nullopt},
    };
    for (const Case& c : cases) {
        const CubicSplineCore core = fitted(c.x, Vec(c.x.size(), 2.0));
        EXPECT_EQ(core.uniform_inv_step(), c.inv_step);
        const Result<std::size_t> pieces = core.num_segments();
        ASSERT_TRUE(pieces.ok());
        EXPECT_EQ(pieces.value(), c.x.size() - 1);
    }
    // An unfitted core reports this message instead of a count.
    EXPECT_EQ(CubicSplineCore().num_segments().message(), "Interpolator not fitted. Call fit(x, y) first.");
}

TEST(CubicSplineFit, TwoPointsGiveALineAndThreeAParabola) {
    const CubicSplineCore line = fitted({1, 3}, {2, 6});
    ASSERT_EQ(line.segments().size(), 1u);
    EXPECT_EQ(line.segments()[0].b, 2.0);
    EXPECT_EQ(line.segments()[0].c, 0.0);
    EXPECT_EQ(line.segments()[0].d, 0.0);
    // The line extrapolates on both sides: 2 + 2·(-1 - 1) = -2 and 2 + 2·(10 - 1) = 20.
    EXPECT_EQ(eval(line, -1), -2.0);
    EXPECT_EQ(eval(line, 10), 20.0);

    // y = x^2 + 1: half the second derivative is 1 on both pieces, the slope
    // at x[1] = 1 is 2, and the parabola extrapolates.
    const CubicSplineCore parabola = fitted({0, 1, 3}, {1, 2, 10});
    for (const SplineSegment& p : parabola.segments()) {
        EXPECT_EQ(p.c, 1.0);
        EXPECT_EQ(p.d, 0.0);
    }
    EXPECT_EQ(parabola.segments()[1].b, 2.0);
    for (double q : {-4.0, 0.5, 2.0, 7.0}) EXPECT_NEAR(eval(parabola, q), q * q + 1.0, 1e-12 * (q * q + 1)) << q;
}

// The cubic through four points, in Lagrange form.
double cubic_through(const Vec& x, const Vec& y, double q) {
    // Each ordinate is weighted by its Lagrange basis product, so the four x must be distinct.
    double sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        double w = y[i];
        for (std::size_t j = 0; j < 4; ++j) {
            if (j != i) w *= (q - x[j]) / (x[i] - x[j]);
        }
        sum += w;
    }
    return sum;
}

TEST(CubicSplineFit, FourPointsGiveTheOneCubicThroughThem) {
    const Vec x = {-1, 0.5, 1, 3};
    const Vec y = {2, -1, 0.5, 4};
    const CubicSplineCore core = fitted(x, y);
    // With four knots, not-a-knot leaves a single cubic, so every piece shares one d up to
    // rounding.
    const double d = core.segments()[0].d;
    for (const SplineSegment& p : core.segments()) EXPECT_NEAR(p.d, d, 1e-13);
    for (double q : {-3.0, -1.0, 0.0, 0.75, 2.0, 3.0, 5.0}) {
        EXPECT_NEAR(eval(core, q), cubic_through(x, y, q), 1e-12 * (1 + std::fabs(cubic_through(x, y, q)))) << q;
    }
}

TEST(CubicSplineFit, ReproducesCubicsInsideAndOutside) {
    std::mt19937_64 rng(32);
    // p(v) = 0.5v³ - 1.25v² + 3v - 7, which a not-a-knot spline with at least four knots
    // reproduces up to rounding.
    const auto p = [](double v) { return ((0.5 * v - 1.25) * v + 3.0) * v - 7.0; };
    for (std::size_t n : {4u, 5u, 8u, 30u}) {
        for (const Vec& x : {unequal_grid(rng, n), equal_grid(n)}) {
            Vec y(n);
            std::transform(x.begin(), x.end(), y.begin(), p);
            const CubicSplineCore core = fitted(x, y);
            const Vec q = queries(rng, x);
            // The same queries go through single evaluation, an unsorted batch and a sorted batch,
            // so every path is held to the exact cubic.
            const Vec batch = eval_many(core, q);
            Vec sorted = q;
            std::sort(sorted.begin(), sorted.end());
            const Vec on_sorted = eval_many(core, sorted);
            for (std::size_t i = 0; i < q.size(); ++i) {
                EXPECT_NEAR(eval(core, q[i]), p(q[i]), 1e-9 * (1 + std::fabs(p(q[i])))) << "n=" << n << " q=" << q[i];
                EXPECT_NEAR(batch[i], p(q[i]), 1e-9 * (1 + std::fabs(p(q[i]))));
                EXPECT_NEAR(on_sorted[i], p(sorted[i]), 1e-9 * (1 + std::fabs(p(sorted[i]))));
            }
        }
    }
}

// ---- evaluation -----------------------------------------------------------------

TEST(CubicSplineEval, KnotsGiveTheirOrdinateThroughEvalAndTheLeftPieceInASortedBatch) {
    const Vec x = {0.0, 0.1, 0.9, 1.7, 2.0};
    const Vec y = {0.0, 0.8, 0.3, -1.1, 2.0};
    const CubicSplineCore core = fitted(x, y);
    // A single evaluation at knot k selects piece k with t = 0, so it returns a exactly; the last
    // knot is excluded because it uses the last piece at t = h.
    for (std::size_t k = 0; k + 1 < x.size(); ++k) EXPECT_SAME_BITS(y[k], eval(core, x[k])) << k;
    // The knots are sorted, so this batch uses the cursor. An inner knot then comes from piece k -
    // 1 at its far end, which matches y[k] only to rounding.
    const Vec sorted = eval_many(core, x);
    EXPECT_SAME_BITS(y[0], sorted[0]);
    for (std::size_t k = 1; k + 1 < x.size(); ++k) {
        EXPECT_SAME_BITS(piece_value(core, k - 1, x[k]), sorted[k]) << k;
        EXPECT_NEAR(sorted[k], y[k], 1e-14) << k;
    }
}

// Every path's value equals the stated piece selection and Horner order,
// bit for bit, on random data on both kinds of grid.
TEST(CubicSplineEval, EveryPathFollowsItsRuleBitForBit) {
    std::mt19937_64 rng(33);
    for (std::size_t n : {2u, 3u, 4u, 5u, 9u, 33u, 200u}) {
        for (const Vec& x : {unequal_grid(rng, n), equal_grid(n)}) {
            const CubicSplineCore core = fitted(x, values(rng, n));
            // A single query, like an unsorted batch, follows the index rule on equally spaced
            // knots and bisection otherwise.
            const Path single = core.uniform_inv_step() ? Path::index : Path::bisection;
            const Vec q = queries(rng, x);
            const Vec batch = eval_many(core, q);
            for (std::size_t i = 0; i < q.size(); ++i) {
                const double expected = piece_value(core, piece_for(core, q[i], single), q[i]);
                ASSERT_SAME_BITS(expected, eval(core, q[i])) << "n=" << n << " q=" << q[i];
                ASSERT_SAME_BITS(expected, batch[i]) << "n=" << n << " q=" << q[i];
            }
            Vec sorted = q;
            // Appending the knots guarantees exact ties in the sorted batch, where the cursor
            // takes the left piece.
            sorted.insert(sorted.end(), x.begin(), x.end());
            std::sort(sorted.begin(), sorted.end());
            const Vec on_sorted = eval_many(core, sorted);
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                const double expected = piece_value(core, piece_for(core, sorted[i], Path::cursor), sorted[i]);
                ASSERT_SAME_BITS(expected, on_sorted[i]) << "n=" << n << " q=" << sorted[i];
            }
        }
    }
}

TEST(CubicSplineEval, NaNQueryGivesNaNOnEveryPath) {
    const CubicSplineCore uniform = fitted({0, 1, 2, 3}, {0, 1, 4, 0});
    const CubicSplineCore unequal = fitted({0, 1, 3, 4}, {0, 1, 4, 0});
    for (const CubicSplineCore* core : {&uniform, &unequal}) {
        EXPECT_TRUE(std::isnan(eval(*core, nan)));
        EXPECT_TRUE(std::isnan(eval_many(*core, {nan})[0]));  // one query: the sorted path
        const Vec out = eval_many(*core, Vec{2.5, nan, 0.5, 1, 2, 3, nan, inf, -1});  // a block and a tail
        EXPECT_TRUE(std::isnan(out[1]) && std::isnan(out[6]));
        // A NaN elsewhere in the batch leaves the finite entries identical to single evaluation.
        EXPECT_SAME_BITS(eval(*core, 2.5), out[0]);
    }
}

// A NaN knot passes the fit and spreads through the tridiagonal solve into
// every piece, so every query on every path gives NaN; no path reads
// outside the data.
TEST(CubicSplineEval, NaNKnotsGiveNaNOnEveryPath) {
    std::mt19937_64 rng(34);
    for (std::size_t n : {2u, 3u, 4u, 5u, 12u}) {
        for (std::size_t j = 0; j < n; ++j) {
            for (bool equal : {true, false}) {
                Vec x = equal ? equal_grid(n) : unequal_grid(rng, n);
                // Queries are built from the clean knots so their range stays finite.
                const Vec clean = x;
                x[j] = nan;
                const CubicSplineCore core = fitted(x, values(rng, n));
                // A NaN deviation does not count against equal spacing.
                if (equal) {
                    // Two points never count as equally spaced, and a NaN at x[0] or x[1] also
                    // prevents detection here.
                    EXPECT_EQ(core.uniform_inv_step().has_value(), n >= 3 && j >= 2);
                }
                Vec q = queries(rng, clean);
                for (double v : eval_each(core, q)) ASSERT_TRUE(std::isnan(v)) << "n=" << n << " j=" << j;
                for (double v : eval_many(core, q)) ASSERT_TRUE(std::isnan(v)) << "n=" << n << " j=" << j;
                std::sort(q.begin(), q.end());
                for (double v : eval_many(core, q)) ASSERT_TRUE(std::isnan(v)) << "n=" << n << " j=" << j;
            }
        }
    }
}


// ---- calculus -----------------------------------------------------------------

// The piece eval selects on unequal knots: piece 0 at and below x[0], n-2 at
// and above x[n-1], otherwise the index of the last knot <= q.
std::size_t selected_piece(const Vec& x, double q) {
    // upper_bound gives the first knot above q. Knot x[0] and anything below it map to 0, and
    // x[n-1] and above are clamped to piece n - 2.
    const std::size_t u = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
    return std::min(u == 0 ? 0 : u - 1, x.size() - 2);
}

// The stated forms, one rounding per line.
double first_formula(const SplineSegment& p, double q) {
    // Derivative of the piece, 3d t² + 2c t + b, in the order the core is expected to round.
    const double t = q - p.x_start;
    const double d3 = 3.0 * p.d;
    const double c2 = 2.0 * p.c;
    return (d3 * t + c2) * t + p.b;
}
double second_formula(const SplineSegment& p, double q) {
    const double t = q - p.x_start;
    return (6.0 * p.d) * t + 2.0 * p.c;
}
double antiderivative_formula(const SplineSegment& p, double t) {
    // The antiderivative t(a + b t/2 + c t²/3 + d t³/4) in Horner form, zero at t = 0, so each
    // area is the difference of two calls.
    const double d4 = p.d * 0.25;
    const double c3 = p.c / 3.0;
    const double b2 = p.b * 0.5;
    return (((d4 * t + c3) * t + b2) * t + p.a) * t;
}
double area_formula(const SplineSegment& p, double u, double v) {
    return antiderivative_formula(p, v - p.x_start) - antiderivative_formula(p, u - p.x_start);
}

TEST(CubicSplineDerivative, IsTheSelectedPiecesDerivativeBitForBit) {
    const Vec x = {0.0, 1.0, 2.5, 3.0, 4.5, 5.0};
    const CubicSplineCore core = fitted(x, {1.0, -1.0, 3.0, 0.5, 2.0, -0.5});
    const auto pieces = core.segments();
    // The queries include every knot and points beyond both ends, so the selection at ties and the
    // extrapolation are both covered.
    for (double q : {-2.0, 0.0, 0.5, 1.0, 2.5, 2.75, 3.0, 4.5, 4.75, 5.0, 7.0}) {
        const SplineSegment& p = pieces[selected_piece(x, q)];
        EXPECT_SAME_BITS(first_formula(p, q), testing::derivative(core, q, 1)) << "q=" << q;
        EXPECT_SAME_BITS(second_formula(p, q), testing::derivative(core, q, 2)) << "q=" << q;
        EXPECT_SAME_BITS(6.0 * p.d, testing::derivative(core, q, 3)) << "q=" << q;
        // A cubic piece has no fourth derivative, and exactly 0.0 is expected.
        EXPECT_SAME_BITS(0.0, testing::derivative(core, q, 4)) << "q=" << q;
        const double h = 1e-4;
        // A central difference with h = 1e-4 cross-checks the first derivative to about 1e-6.
        EXPECT_NEAR((eval(core, q + h) - eval(core, q - h)) / (2 * h), testing::derivative(core, q, 1), 1e-6);
    }
    for (std::size_t order : {1u, 2u, 3u, 4u}) EXPECT_TRUE(std::isnan(testing::derivative(core, nan, order)));
    // Twice continuously differentiable: the pieces meet at the inner knots
    // in their first and second derivatives.
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        // The core takes an inner knot from the right piece, so comparing the left piece's value
        // there tests continuity.
        const SplineSegment& left = pieces[i - 1];
        EXPECT_NEAR(first_formula(left, x[i]), testing::derivative(core, x[i], 1), 1e-12) << "knot " << i;
        EXPECT_NEAR(second_formula(left, x[i]), testing::derivative(core, x[i], 2), 1e-12) << "knot " << i;
    }
}

TEST(CubicSplineDerivative, ReproducesCubicDataOnEveryPath) {
    // f(v) = v³ - 2v² + 0.5v + 1, so f' = 3v² - 4v + 0.5, f'' = 6v - 4 and f''' = 6.
    const auto f = [](double v) { return ((v - 2.0) * v + 0.5) * v + 1.0; };
    const auto exact = [](double a, double b) {
        // g is an antiderivative of f: v⁴/4 - 2v³/3 + v²/4 + v.
        const auto g = [](double v) { return (((0.25 * v - 2.0 / 3.0) * v + 0.25) * v + 1.0) * v; };
        return g(b) - g(a);
    };
    // The first grid is equally spaced by 0.75 and takes the index path; the second is unequal and
    // takes bisection.
    for (const Vec& x : {Vec{-1.0, -0.25, 0.5, 1.25, 2.0, 2.75}, Vec{-1.0, -0.5, 0.75, 1.0, 2.0, 2.25}}) {
        Vec y;
        for (double v : x) y.push_back(f(v));
        const CubicSplineCore core = fitted(x, y);
        Vec xs;
        // Steps of 1/16 are exact, so the loop reaches 3.5 exactly and hits every knot.
        for (double q = -2.0; q <= 3.5; q += 0.0625) xs.push_back(q);
        for (double q : xs) {
            EXPECT_NEAR((3.0 * q - 4.0) * q + 0.5, testing::derivative(core, q, 1), 1e-11) << q;
            EXPECT_NEAR(6.0 * q - 4.0, testing::derivative(core, q, 2), 1e-11) << q;
            EXPECT_NEAR(6.0, testing::derivative(core, q, 3), 1e-11) << q;
        }
        xs.insert(xs.end(), x.begin(), x.end());
        testing::expect_derivative_many_equals_derivative(core, xs, 4);
        // The bounds include reversed pairs and pairs that extrapolate past both ends.
        for (double a : {-1.5, -1.0, 0.3, 2.0}) {
            for (double b : {-0.5, 0.75, 1.9, 3.0}) {
                EXPECT_NEAR(exact(a, b), testing::integral(core, a, b), 1e-12) << a << " " << b;
            }
        }
    }
}

TEST(CubicSplineIntegral, SumsThePiecesAntiderivativesFromLeftToRight) {
    const CubicSplineCore core = fitted({0.0, 1.0, 2.5, 3.0}, {1.0, -1.0, 3.0, 0.5});
    const auto p = core.segments();
    // The expected integral adds piece areas from left to right: piece 0 also covers [-1, 0] and
    // the last piece also covers [3, 4], matching the core's summation order.
    double expected = 0.0;
    expected += area_formula(p[0], -1.0, 0.0);
    expected += area_formula(p[0], 0.0, 1.0);
    expected += area_formula(p[1], 1.0, 2.5);
    expected += area_formula(p[2], 2.5, 3.0);
    expected += area_formula(p[2], 3.0, 4.0);
    EXPECT_SAME_BITS(expected, testing::integral(core, -1.0, 4.0));
    // Swapping the bounds must give exactly the negated sum.
    EXPECT_SAME_BITS(-expected, testing::integral(core, 4.0, -1.0));
    // Bounds inside one piece use only that piece's antiderivative.
    EXPECT_SAME_BITS(area_formula(p[1], 1.5, 2.0), testing::integral(core, 1.5, 2.0));
    // Two points: the straight line; the trapezoid to rounding.
    EXPECT_NEAR(testing::integral(fitted({0.0, 2.0}, {1.0, 5.0}), 0.0, 2.0), 6.0, 1e-15);
}

}  // namespace

namespace testing {

// Supplies the core, its fits and its queries to the shared CoreContract and CalculusContract
// suites.
template <>
struct ContractTraits<CubicSplineCore> {
    static CubicSplineCore make() { return CubicSplineCore(); }
    static Status fit(CubicSplineCore& core, int variant) {
        // Variant 0 fits five unequal knots; any other variant fits three knots, which gives a
        // parabola.
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0, 4.5}, {1.0, -1.0, 3.0, 0.5, 2.0});
        return core.fit({-1.0, 0.5, 3.0}, {2.0, 0.0, 7.0});
    }
    // A repeated x value fails the strictly-increasing check.
    static Status fit_invalid(CubicSplineCore& core) { return core.fit({0.0, 0.0, 1.0}, {5.0, 6.0, 7.0}); }
    // Sorted batches take an inner knot from its left piece: only the end
    // knots are among the queries.
    static std::vector<double> queries() { return {0.6, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.5, -1.0, 0.25}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
    // Derivatives take each query as eval does: inner knots too.
    static std::vector<double> calculus_queries() {
        return {0.6, -3.0, 3.5, 2.25, 0.0, 9.0, 1.0, 4.5, -1.0, 2.0, 4.0, 0.25};
    }
    // A cubic has nonzero derivatives up to order 3.
    static constexpr std::size_t degree = 3;
};

// Runs both typed contract suites for CubicSplineCore under the CubicSpline prefix.
INSTANTIATE_TYPED_TEST_SUITE_P(CubicSpline, CoreContract, CubicSplineCore);
INSTANTIATE_TYPED_TEST_SUITE_P(CubicSpline, CalculusContract, CubicSplineCore);

}  // namespace testing
}  // namespace ondrivo
