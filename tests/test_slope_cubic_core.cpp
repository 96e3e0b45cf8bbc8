#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/slope_cubic_core.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing::derivative;
using testing::eval;
using testing::eval_each;
using testing::eval_many;
using testing::integral;

// The four rules, each a fresh unfitted core.
AkimaCore makima_core() { return AkimaCore(AkimaSlopes{AkimaMethod::makima}); }

// Runs body(name, make) for each rule, make() giving a new unfitted core.
template <class Body>
void for_each_rule(Body&& body) {
    body("pchip", [] { return PchipCore(); });
    body("akima", [] { return AkimaCore(); });
    body("makima", [] { return makima_core(); });
    body("steffen", [] { return SteffenCore(); });
}

template <class Core>
Core fitted(Core core, const Vec& x, const Vec& y) {
    const Status status = core.fit(x, y);
    EXPECT_TRUE(status.ok()) << status.message();
    return core;
}

// The rule's slopes through its own operator(), an array of n.
template <class Core>
Vec rule_slopes(const Core& core, const Vec& x, const Vec& y) {
    Vec d(x.size(), -12345.0);
    core.rule()(x, y, d);
    return d;
}

// Random strictly increasing knots, unequally spaced.
Vec random_knots(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> step(0.05, 2.0);
    Vec x(n);
    x[0] = -3.0;
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
    return x;
}

// A dense grid: `per` points on each interval, its ends included.
Vec dense_grid(const Vec& x, int per) {
    Vec q;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        for (int j = 0; j < per; ++j) q.push_back(x[i] + (x[i + 1] - x[i]) * j / per);
    }
    q.push_back(x.back());
    return q;
}

// ---- fit ----------------------------------------------------------------------

TEST(SlopeCubicFit, RefusesBadDataInOrderAndChangesNothing) {
    struct Case {
        Vec x, y;
        std::string text;  // "" for the rule's own text of too few points
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {{0}, {0, 1}, "x and y must have the same length (1 vs 2)"},  // before the count
        {{}, {}, ""},
        {{1}, {1}, ""},
        {{0, 0, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {{1, 0}, {0, 1}, "x values must be strictly increasing"},
        {{0, 2, 1, 3}, {0, 1, 2, 3}, "x values must be strictly increasing"},
    };
    const std::string too_few[] = {"PCHIP interpolation requires at least 2 data points",
                                   "Akima interpolation requires at least 2 data points",
                                   "Akima interpolation requires at least 2 data points",
                                   "Steffen interpolation requires at least 2 data points"};
    int rule = 0;
    for_each_rule([&](const char* name, auto make) {
        SCOPED_TRACE(name);
        for (const Case& c : cases) {
            const std::string text = c.text.empty() ? too_few[rule] : c.text;
            auto unfitted = make();
            EXPECT_EQ(unfitted.fit(c.x, c.y).message(), text);
            EXPECT_FALSE(unfitted.is_fitted());

            auto core = fitted(make(), {0, 1, 2, 4}, {1, -1, 3, 0.5});
            const Vec queries = {-1, 0.5, 1.5, 3, 5};
            const Vec before = eval_each(core, queries);
            EXPECT_EQ(core.fit(c.x, c.y).message(), text);
            EXPECT_SAME_BITS_ALL(before, eval_each(core, queries));
            EXPECT_EQ(core.size(), 4u);
        }
        ++rule;
    });
}

// The fit streams the slopes into the pieces; its pieces are those of the
// cubic Hermite form over the rule's array of slopes, field for field, on
// random data, on n = 3, on data with NaN and inf, and refitted in the last
// fit's array.
TEST(SlopeCubicFit, PiecesAreTheHermiteFormOverTheRulesSlopesBitForBit) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    std::vector<std::pair<Vec, Vec>> data;
    // Every n from 3 to 9: the knots taken two at a time and the one or two
    // left over at each end.
    for (std::size_t n : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 200u}) {
        Vec x = random_knots(rng, n), y(n);
        for (double& v : y) v = normal(rng);
        data.emplace_back(x, y);
    }
    // NaN and inf far from the ends.
    for (double bad : {nan, inf}) {
        Vec x = random_knots(rng, 40), y(40);
        for (double& v : y) v = normal(rng);
        y[21] = bad;
        data.emplace_back(x, y);
    }
    data.push_back({{0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 1, 1}});  // vanishing Akima weights
    data.push_back({{0, 1, 2, 3, 4, 5, 6}, {0, 1, nan, 3, 2, 1, 0}});
    data.push_back({{0, 1, 2, 3, 4, 5, 6}, {0, 1, inf, 3, 2, 1, 0}});
    data.push_back({{0, 1, 2, nan, 4, 5, 6}, {0, 1, 2, 3, 2, 1, 0}});  // NaN passes the order check
    for_each_rule([&](const char* name, auto make) {
        SCOPED_TRACE(name);
        auto core = make();
        for (const auto& [x, y] : data) {
            SCOPED_TRACE(x.size());
            ASSERT_TRUE(core.fit(x, y).ok());
            const Vec d = rule_slopes(core, x, y);
            ASSERT_EQ(core.segments().size(), x.size() - 1);
            for (std::size_t i = 0; i + 1 < x.size(); ++i) {
                const SplineSegment want = detail::hermite_piece(x[i], x[i + 1], y[i], y[i + 1], d[i], d[i + 1]);
                const SplineSegment& got = core.segments()[i];
                EXPECT_SAME_BITS(want.a, got.a);
                EXPECT_SAME_BITS(want.b, got.b);
                EXPECT_SAME_BITS(want.c, got.c);
                EXPECT_SAME_BITS(want.d, got.d);
                EXPECT_SAME_BITS(want.x_start, got.x_start);
            }
        }
    });
}

// ---- the rules against their references ------------------------------------

// Slopes at the knots and values at the queries, computed with SciPy 1.17.1
// (PchipInterpolator; Akima1DInterpolator with method 'akima' and 'makima',
// extrapolate=True) and GSL 2.7.1 (gsl_interp_steffen: gsl_interp_eval_deriv
// at x[0..n-2], gsl_interp_eval at the queries, all inside [x[0], x[n-1]]
// for GSL; its last slope is the last secant), printed with 17 digits.
// SciPy's last slope is the first of the mirrored data (-x reversed),
// negated. The first data have a corner between runs of equal secants (knot
// 2, where Akima's weights are 0), a flat run and changes of sign; the second
// PCHIP's 3*m0 end limit, a run of secants near 1e-12 where Akima's weights
// fall below 1e-9 of the largest, and zero secants beside negative ones
// (Steffen's copysign); the third the fewest points a rule takes, 3. The
// slopes follow the references' operations and agree bit for bit; the values
// differ in the pieces' forms and Horner orders only (within 1e-14
// relative).
TEST(SlopeCubicRule, MatchesSciPyAndGsl) {
    struct Data {
        Vec x, y, q;
    };
    const Data data[] = {
        {{0, 1, 2, 3, 4, 5.5, 6, 7.5, 9, 10},
         {1, 0.25, -0.5, 0.2, 0.9, 2.3, 4.1, 4.1, 4.1, 2.7},
         {0.3, 1.7, 2.5, 3.9, 4.25, 5.75, 7.0, 8.2, 9.5, 10.0}},
        {{0, 0.5, 1.5, 2, 3, 4, 5, 6, 7.25, 8, 9, 9.2},
         {0, 1, -12, -8.5, 0, 0, 1e-12, 1e-12, 0, 0, 100, 37.3},
         {0.1, 1.2, 3.3, 5.5, 6.6, 8.5, 9.1}},
        {{0, 1, 3}, {1, 2.5, 0.5}, {0.4, 2.2}},
    };
    struct Reference {
        const char* name;
        Vec slopes[3];
        Vec values[3];
    };
    const Reference refs[] = {
        {"pchip",
         {{-0.75, -0.75, 0.0, 0.7, 0.7924528301886792, 1.643478260869565, 0.0, 0.0, 0.0, -1.9599999999999995},
          {6.0, 0.0, 0.0, 7.595744680851063, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -382.4166666666678},
          {2.3333333333333335, 0.0, -2.6666666666666665}},
         {{0.775, -0.3852499999999999, -0.23750000000000002, 0.8225113207547168, 1.0842171026646006,
           3.3027173913043475, 4.1, 4.1, 3.645, 2.7},
          {0.4880000000000001, -9.191999999999998, 0.0, 1e-12, 5.299840000000004e-13, 50.0, 78.21041666666666},
          {1.8640000000000003, 1.9719999999999998}}},
        {"akima",
         {{-0.75, -0.75, -0.025000000000000022, 0.7, 0.7, 1.0956521739130434, 0.0, 0.0, 0.0, -2.099999999999999},
          {9.5, -4.428571428571428, 5.18181818181818, 8.052631578947368, 5.666578317686799e-12,
           9.999999999998822e-13, -4e-13, 5e-13, -7.999999999999937e-13, 1.9347037484885036e-13,
           19.474196689386517, -520.2500000000017},
          {2.75, 0.25, -2.25}},
         {{0.775, -0.38157499999999994, -0.24062499999999998, 0.8299999999999998, 1.0871880032206118,
           3.2684782608695646, 4.1, 4.1, 3.6624999999999996, 2.7},
          {0.7828571428571429, -10.232727272727272, 7.699870126999668e-13, 8.875e-13, 7.309119999999994e-13,
           47.56572541382672, 82.14310491723467},
          {1.9000000000000001, 1.8999999999999995}}},
        {"makima",
         {{-0.75, -0.75, 0.0, 0.7, 0.7289940828402366, 1.3674418604651162, 0.0, 0.0, 0.0, -1.8199999999999994},
          {7.125, -5.736842105263158, 0.7815126050420176, 7.965034965034965, 1.3784529073745944e-12,
           9.999999999998824e-13, -4e-13, 5e-13, -7.999999999999937e-13, 2.306583373378171e-13,
           42.76816608996538, -428.6932396251688},
          {2.1547619047619047, 0.1875, -1.6875}},
         {{0.775, -0.3852499999999999, -0.23750000000000002, 0.8276514792899407, 1.082784556263984,
           3.2854651162790693, 4.1, 4.1, 3.6275, 2.7},
          {0.6517894736842105, -9.668303405572757, 1.396325773840728e-13, 8.875e-13, 7.309119999999994e-13,
           44.65397923875436, 80.4365351428783},
          {1.8202857142857143, 1.726}}},
        {"steffen",
         {{-0.75, -0.75, 0, 0.69999999999999996, 0.79333333333333322, 1.8666666666666665, 0, 0, 0,
           -1.3999999999999995},
          {2, 0, 0, 7.5, 0, 0, 0, 0, 0, 0, 0, -313.50000000000114},
          {1.5, 0, -1}},
         {{0.77500000000000002, -0.38524999999999998, -0.23750000000000004, 0.82243999999999984,
           1.0766203703703703, 3.3166666666666664, 4.0999999999999996, 4.0999999999999996, 3.5749999999999997,
           2.7000000000000002},
          {0.23200000000000004, -9.1919999999999984, 0, 9.9999999999999998e-13, 5.2998400000000032e-13, 50,
           76.487499999999997},
          {1.744, 1.4919999999999998}}},
    };
    int rule = 0;
    for_each_rule([&](const char* name, auto make) {
        const Reference& ref = refs[rule++];
        ASSERT_STREQ(name, ref.name);
        SCOPED_TRACE(name);
        for (int set = 0; set < 3; ++set) {
            SCOPED_TRACE(set);
            const Data& d = data[set];
            auto core = fitted(make(), d.x, d.y);
            EXPECT_SAME_BITS_ALL(ref.slopes[set], rule_slopes(core, d.x, d.y));
            const Vec values = eval_each(core, d.q);
            for (std::size_t i = 0; i < d.q.size(); ++i) {
                const double want = ref.values[set][i];
                EXPECT_NEAR(values[i], want, 1e-14 * std::fabs(want)) << "at " << d.q[i];
            }
        }
    });
}

// A straight line with exact secants (integer knots, a dyadic slope) gives
// exactly its slope at every knot: Akima's weights vanish and its mean of
// equal secants is exact, Steffen's parabola is exact, PCHIP's harmonic mean
// rounds its reciprocals (within 1 ulp). The values stay on the line within
// rounding: 4 ulps of the largest |y| on a dense grid, outside included.
TEST(SlopeCubicRule, ReproducesAStraightLine) {
    const Vec x = {-3, -1, 0, 4, 5, 9, 10, 13};
    Vec y;
    for (double v : x) y.push_back(0.375 * v - 2.0);
    for_each_rule([&](const char* name, auto make) {
        SCOPED_TRACE(name);
        auto core = fitted(make(), x, y);
        for (double d : rule_slopes(core, x, y)) {
            EXPECT_LE(testing::ulp_distance(0.375, d), std::string(name) == "pchip" ? 1u : 0u) << d;
        }
        Vec q = dense_grid(x, 17);
        q.push_back(-5.0);
        q.push_back(15.5);
        const double tolerance = 4.0 * std::numeric_limits<double>::epsilon() * 3.0;
        for (double v : q) EXPECT_NEAR(eval(core, v), 0.375 * v - 2.0, tolerance) << "at " << v;
    });
}

TEST(SlopeCubicRule, TwoPointsGiveTheLine) {
    for_each_rule([&](const char* name, auto make) {
        SCOPED_TRACE(name);
        auto core = fitted(make(), {1.0, 3.0}, {2.0, 5.0});
        EXPECT_EQ(rule_slopes(core, {1.0, 3.0}, {2.0, 5.0}), Vec({1.5, 1.5}));
        for (double q : {-1.0, 1.0, 1.5, 2.0, 3.0, 7.0}) EXPECT_EQ(eval(core, q), 2.0 + 1.5 * (q - 1.0)) << q;
    });
}

// Monotone data (rising, falling, with flat runs and steep steps) gives PCHIP
// and Steffen values that are monotone on a dense grid and stay within the
// two data values of each interval, up to the rounding of the Horner form
// (1e-14 of the largest |y|; a value at a piece's far end is a rounded sum).
TEST(SlopeCubicRule, PchipAndSteffenKeepMonotoneDataMonotoneWithoutOvershoot) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> rise(0.0, 1.0);
    std::vector<Vec> ys;
    const Vec x = random_knots(rng, 60);
    for (int trial = 0; trial < 4; ++trial) {
        Vec y(x.size());
        double v = 0.0;
        for (double& w : y) {
            const double r = rise(rng);
            v += r < 0.25 ? 0.0 : (r > 0.9 ? 50.0 * r : r);  // flat runs and steps
            w = v;
        }
        if (trial % 2 == 1) std::reverse(y.begin(), y.end());
        ys.push_back(y);
    }
    const Vec q = dense_grid(x, 40);
    auto check = [&](const char* name, auto core) {
        SCOPED_TRACE(name);
        for (const Vec& y : ys) {
            ASSERT_TRUE(core.fit(x, y).ok());
            const Vec values = eval_many(core, q);
            const bool rising = y.front() < y.back();
            const double tolerance = 1e-14 * std::max(std::fabs(y.front()), std::fabs(y.back()));
            for (std::size_t j = 0; j + 1 < q.size(); ++j) {
                const double step = values[j + 1] - values[j];
                ASSERT_GE(rising ? step : -step, -tolerance) << "at " << q[j];
            }
            for (std::size_t j = 0; j < q.size(); ++j) {
                const auto i = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q[j]) - x.begin());
                const std::size_t s = std::min(i, x.size() - 1) - 1;
                ASSERT_GE(values[j], std::min(y[s], y[s + 1]) - tolerance) << "at " << q[j];
                ASSERT_LE(values[j], std::max(y[s], y[s + 1]) + tolerance) << "at " << q[j];
            }
        }
    };
    check("pchip", PchipCore());
    check("steffen", SteffenCore());
}

// Akima's slopes come from the secants on either side only, so a flat run
// next to a step stays exactly flat (a global spline rings there), and the
// step itself does not overshoot; makima likewise.
TEST(SlopeCubicRule, AkimaKeepsAFlatRunBesideAStepFlat) {
    const Vec x = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Vec y = {0, 0, 0, 0, 0, 1, 1, 1, 1};
    for (AkimaCore core : {AkimaCore(), makima_core()}) {
        ASSERT_TRUE(core.fit(x, y).ok());
        for (double q : dense_grid(x, 16)) {
            const double v = eval(core, q);
            if (q <= 4.0) {
                EXPECT_EQ(v, 0.0) << "at " << q;
            }
            if (q >= 5.0) {
                EXPECT_EQ(v, 1.0) << "at " << q;
            }
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v << " at " << q;
        }
    }
}

// ---- evaluation and calculus -------------------------------------------------

// NaN data fits; the values that depend on it are NaN and nothing reads
// outside the data.
TEST(SlopeCubicEval, NaNDataFitsAndGivesNaNWhereItReaches) {
    for_each_rule([&](const char* name, auto make) {
        SCOPED_TRACE(name);
        auto core = fitted(make(), {0, 1, 2, 3, 4, 5}, {0, 1, nan, 3, 2, 1});
        EXPECT_TRUE(std::isnan(eval(core, 1.5)));
        EXPECT_TRUE(std::isnan(eval(core, 2.5)));
    });
}

// The integral adds its parts left to right onto 0.0: below x[0], each
// segment met (the first found as bisection finds its start), above x[n-1],
// each F(v - x_start) - F(u - x_start) with F(t) = ((((d*0.25)*t + c/3)*t +
// b*0.5)*t + a)*t. Bit for bit at every vector level, over 0, 1, 2, ... whole
// segments between the first and the last part, from and to knots and beyond
// the ends, with finite pieces and with NaN and inf among them.
double antiderivative_formula(const SplineSegment& p, double t) {
    return ((((p.d * 0.25) * t + p.c / 3.0) * t + p.b * 0.5) * t + p.a) * t;
}

double part_formula(const SplineSegment& p, double u, double v) {
    return antiderivative_formula(p, v - p.x_start) - antiderivative_formula(p, u - p.x_start);
}

double walked_integral(const Vec& x, const std::vector<SplineSegment>& pieces, double a, double b) {
    const std::size_t n = x.size();
    double sum = 0.0;
    double u = a;
    if (u < x[0]) {
        const double v = b < x[0] ? b : x[0];
        sum += part_formula(pieces[0], u, v);
        u = v;
    }
    const double top = b < x[n - 1] ? b : x[n - 1];
    if (u < top) {
        auto s = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), u) - x.begin()) - 1;
        for (;; ++s) {
            const double v = s + 2 >= n || !(x[s + 1] < top) ? top : x[s + 1];
            sum += part_formula(pieces[s], u, v);
            if (!(v < top)) break;
            u = v;
        }
    }
    if (b > x[n - 1]) sum += part_formula(pieces[n - 2], a > x[n - 1] ? a : x[n - 1], b);
    return sum;
}

TEST(SlopeCubicIntegral, AddsThePartsLeftToRightBitForBit) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal;
    const Vec x = random_knots(rng, 24);
    Vec finite(x.size());
    for (double& v : finite) v = normal(rng);
    Vec non_finite = finite;
    non_finite[9] = nan;
    non_finite[15] = inf;
    Vec bounds = {x.front() - 1.5, x.back() + 2.0};
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        bounds.push_back(x[i]);
        bounds.push_back(x[i] + 0.3 * (x[i + 1] - x[i]));
    }
    bounds.push_back(x.back());
    for (const Vec* y : {&finite, &non_finite}) {
        for_each_rule([&](const char* name, auto make) {
            SCOPED_TRACE(name);
            const auto core = fitted(make(), x, *y);
            const std::vector<SplineSegment> pieces(core.segments().begin(), core.segments().end());
            testing::at_each_simd_level([&](auto) {
                for (double a : bounds) {
                    for (double b : bounds) {
                        if (!(a < b)) continue;
                        ASSERT_SAME_BITS(walked_integral(x, pieces, a, b), integral(core, a, b)) << a << " " << b;
                    }
                }
            });
        });
    }
}

// The first and second derivatives agree with central differences of the
// value and of the first derivative inside the pieces, on random data.
TEST(SlopeCubicDerivative, AgreesWithFiniteDifferences) {
    std::mt19937_64 rng(5);
    std::normal_distribution<double> normal;
    const Vec x = random_knots(rng, 30);
    Vec y(x.size());
    for (double& v : y) v = normal(rng);
    for_each_rule([&](const char* name, auto make) {
        SCOPED_TRACE(name);
        auto core = fitted(make(), x, y);
        const double step = 1e-5;
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            for (double t : {0.2, 0.5, 0.8}) {
                const double q = x[i] + t * (x[i + 1] - x[i]);
                const double d1 = (eval(core, q + step) - eval(core, q - step)) / (2 * step);
                const double d2 =
                    (derivative(core, q + step, 1) - derivative(core, q - step, 1)) / (2 * step);
                EXPECT_NEAR(derivative(core, q, 1), d1, 1e-6 * (1 + std::fabs(d1))) << "at " << q;
                EXPECT_NEAR(derivative(core, q, 2), d2, 1e-5 * (1 + std::fabs(d2))) << "at " << q;
            }
            // C1: the left piece ends with the slope the right one starts with.
            const SplineSegment& p = core.segments()[i];
            if (i + 2 < x.size()) {
                const double h = x[i + 1] - x[i];
                const double end_slope = (3.0 * p.d * h + 2.0 * p.c) * h + p.b;
                EXPECT_NEAR(end_slope, core.segments()[i + 1].b, 1e-9 * (1 + std::fabs(end_slope)));
            }
        }
    });
}

}  // namespace

// ---- the contract tests --------------------------------------------------------

namespace testing {

// The data and queries of every rule: eval_many takes each query as eval
// does, an inner knot in a sorted batch too, so the knots are among them.
struct SlopeCubicContractData {
    static Status fit(auto& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0, 4.5, 6.0}, {1.0, -1.0, 3.0, 0.5, 2.0, 2.0});
        return core.fit({-1.0, 0.5, 3.0}, {2.0, 0.0, 7.0});
    }
    static Status fit_invalid(auto& core) { return core.fit({0.0, 0.0, 1.0}, {5.0, 6.0, 7.0}); }
    static std::vector<double> queries() {
        return {0.6, -3.0, 3.5, 2.25, 0.0, 9.0, 1.0, 4.5, -1.0, 2.0, 4.0, 0.25, 6.0, 5.0};
    }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
    static constexpr std::size_t degree = 3;
};

template <>
struct ContractTraits<PchipCore> : SlopeCubicContractData {
    static PchipCore make() { return PchipCore(); }
};
template <>
struct ContractTraits<AkimaCore> : SlopeCubicContractData {
    static AkimaCore make() { return makima_core(); }
};
template <>
struct ContractTraits<SteffenCore> : SlopeCubicContractData {
    static SteffenCore make() { return SteffenCore(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pchip, CoreContract, PchipCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Pchip, CalculusContract, PchipCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Makima, CoreContract, AkimaCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Makima, CalculusContract, AkimaCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Steffen, CoreContract, SteffenCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Steffen, CalculusContract, SteffenCore);

}  // namespace testing
}  // namespace ondrivo
