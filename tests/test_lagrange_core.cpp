#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/calculus.hpp"
#include "core/lagrange_core.hpp"
#include "tests/core_support.hpp"
#include "tests/polynomial_reference.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
using testing::ulp_distance;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing::eval;
using testing::eval_each;
using testing::eval_many;
using testing::derivative_each;
using testing::derivative_many;
using testing::integral;

LagrangeCore fitted(Vec x, Vec y) { return testing::fitted_core<LagrangeCore>(std::move(x), std::move(y)); }
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

Vec copy(std::span<const double> s) { return Vec(s.begin(), s.end()); }

// The weights and weighted ordinates written out, one rounding per line.
struct Weights {
    Vec w, wy;
};

Vec weigh(const Vec& w, const Vec& y) {
    Vec wy(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) wy[i] = w[i] * y[i];
    return wy;
}

Weights reference_weights(const Vec& x, const Vec& y) {
    const std::size_t n = x.size();
    Vec w(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d = x[i] - x[j];
            w[i] = w[i] * d;
            const double minus_d = -d;
            w[j] = w[j] * minus_d;
        }
    }
    for (std::size_t i = 0; i < n; ++i) w[i] = 1.0 / w[i];
    return {w, weigh(w, y)};
}

// The weights after appending x_new, one rounding per line.
Weights reference_add_point(const Vec& x, const Vec& y, const Vec& w, double x_new, double y_new) {
    Vec w2(w);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - x_new;
        w2[i] = w2[i] / d;
    }
    double f = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = x_new - x[i];
        f = f * d;
    }
    w2.push_back(1.0 / f);
    Vec y2(y);
    y2.push_back(y_new);
    return {w2, weigh(w2, y2)};
}

// The barycentric formula of the second kind, one rounding per line.
double reference_value(const Vec& x, const Vec& y, const Weights& r, double q) {
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = q - x[i];
        if (d == 0.0) return y[i];
        const double a = r.wy[i] / d;
        numerator = numerator + a;
        const double b = r.w[i] / d;
        denominator = denominator + b;
    }
    return numerator / denominator;
}

// ---- fit --------------------------------------------------------------------

TEST(LagrangeFit, RefusesBadDataWithItsTextAndChangesNothing) {
    struct Case {
        Vec x, y;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {{}, {1}, "x and y must have the same length (0 vs 1)"},  // lengths before emptiness
        {{}, {}, "x and y cannot be empty"},
    };
    for (const Case& c : cases) {
        LagrangeCore unfitted;
        EXPECT_EQ(unfitted.fit(c.x, c.y).message(), c.text);
        EXPECT_FALSE(unfitted.is_fitted());
        EXPECT_EQ(unfitted.size(), 0u);

        LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
        EXPECT_EQ(core.fit(c.x, c.y).message(), c.text);
        EXPECT_TRUE(core.is_fitted());
        EXPECT_EQ(copy(core.x_values()), (Vec{0, 1, 2}));
        EXPECT_EQ(copy(core.y_values()), (Vec{1, 3, 7}));
        EXPECT_EQ(copy(core.weights()), (Vec{0.5, -1, 0.5}));
        EXPECT_EQ(copy(core.weighted_y()), (Vec{0.5, -3, 3.5}));
    }
}

// Random nodes in random order: weights, weighted ordinates and values as the
// formulas give them, bit for bit, node hits included.
TEST(LagrangeFit, WeightsAndValuesAreBitExact) {
    // Batches run at every vector width this processor has.
    testing::at_each_simd_level([&](auto) {
        std::mt19937_64 rng(31);
        std::uniform_real_distribution<double> u(-3.0, 5.0);
        for (std::size_t n : {1u, 2u, 3u, 4u, 7u, 16u, 41u}) {
            Vec x(n), y(n);
            for (double& v : x) v = u(rng);
            for (double& v : y) v = u(rng);
            const LagrangeCore core = fitted(x, y);
            const Weights r = reference_weights(x, y);
            EXPECT_SAME_BITS_ALL(r.w, copy(core.weights()));
            EXPECT_SAME_BITS_ALL(r.wy, copy(core.weighted_y()));
            EXPECT_EQ(copy(core.x_values()), x);
            EXPECT_EQ(copy(core.y_values()), y);

            Vec q(101);
            for (double& v : q) v = u(rng);
            q.insert(q.end(), x.begin(), x.end());
            q.push_back(nan);
            std::shuffle(q.begin(), q.end(), rng);
            Vec expected;
            for (double v : q) expected.push_back(reference_value(x, y, r, v));
            EXPECT_SAME_BITS_ALL(expected, eval_each(core, q));
            EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));
        }
    });
}

TEST(LagrangeFit, KnownPolynomial) {
    // 1 + x + x^2
    const LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_EQ(core.size(), 3u);
    EXPECT_EQ(eval(core, 1), 3.0);  // node hit: the ordinate itself
    // Elsewhere the two sums round on their own: a few ULPs.
    EXPECT_LE(ulp_distance(eval(core, 0.5), 1.75), 4u);
    EXPECT_LE(ulp_distance(eval(core, 3), 13.0), 4u);
    EXPECT_LE(ulp_distance(eval(core, -1.5), 1.75), 4u);

    // One point: a constant, and the ordinate itself at the node.
    const LagrangeCore single = fitted({4}, {-2.5});
    EXPECT_EQ(copy(single.weights()), (Vec{1}));
    for (double q : {-1e300, 0.0, 4.0, 3.9, 1e300}) EXPECT_EQ(eval(single, q), -2.5) << q;
    EXPECT_TRUE(std::isnan(eval(single, nan)));
}

// Shuffled Chebyshev points: the second form reproduces a polynomial of
// degree n - 1 to within a few rounding errors of the size of its terms.
TEST(LagrangeFit, ReproducesPolynomialsOfItsDegree) {
    std::mt19937_64 rng(32);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t n : {2u, 5u, 12u, 24u}) {
        Vec a(n);
        for (double& v : a) v = u(rng);
        const auto p = [&a](double t) {
            long double s = 0.0L;
            for (std::size_t k = a.size(); k-- > 0;) s = s * t + a[k];
            return s;
        };
        const auto scale = [&a](double t) {  // sum of |a_k t^k|
            long double s = 0.0L;
            for (std::size_t k = a.size(); k-- > 0;) s = s * std::fabs(t) + std::fabs(a[k]);
            return s;
        };
        Vec x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = std::cos(std::numbers::pi * (2.0 * static_cast<double>(i) + 1.0) / (2.0 * static_cast<double>(n)));
        }
        std::shuffle(x.begin(), x.end(), rng);
        for (std::size_t i = 0; i < n; ++i) y[i] = static_cast<double>(p(x[i]));
        const LagrangeCore core = fitted(x, y);
        for (int k = -100; k <= 100; ++k) {
            const double q = 0.01 * k;
            const long double error = std::fabs(static_cast<long double>(eval(core, q)) - p(q));
            EXPECT_LE(error, 64.0L * static_cast<long double>(n) * 0x1p-52L * scale(q)) << "n=" << n << " q=" << q;
        }
    }
}

// ---- evaluation ---------------------------------------------------------------

TEST(LagrangeEval, UnfittedCoreRefusesEveryOperation) {
    LagrangeCore core;
    EXPECT_EQ(core.eval(0.5).message(), not_fitted);
    Vec out(4, 7.0);
    EXPECT_EQ(core.eval_many(Vec{1, 2, 3, 4, 5}, out).message(), not_fitted);  // before the lengths
    EXPECT_EQ(out, Vec(4, 7.0));
    EXPECT_EQ(core.update_y({}).message(), not_fitted);
    EXPECT_EQ(core.update_y({1}).message(), not_fitted);
    EXPECT_EQ(core.add_point(1, 1).message(), not_fitted);
    EXPECT_FALSE(core.is_fitted());
    EXPECT_EQ(core.size(), 0u);
}

// The first node that a query hits gives its ordinate, in a batch as alone,
// whichever of the queries side by side hits and whenever.
TEST(LagrangeEval, NodeHitsTakeTheFirstMatchingNode) {
    // Batches run at every vector width this processor has.
    testing::at_each_simd_level([&](auto) {
        const LagrangeCore repeated = fitted({0, 0}, {1, 2});
        EXPECT_EQ(eval(repeated, 0), 1.0);
        EXPECT_EQ(eval(repeated, -0.0), 1.0);
        EXPECT_FALSE(std::isfinite(eval(repeated, 0.5)));

        const LagrangeCore core = fitted({3, 0, 1, 0, 2}, {30, 5, 10, 7, 20});
        const Vec q = {0, 0.5, 0.5, 0, 0, 0, 3, 2, 2, 3, 1, 0.25, nan, 0, 0, nan, 4};
        const Vec batch = eval_many(core, q);
        EXPECT_SAME_BITS_ALL(eval_each(core, q), batch);
        EXPECT_EQ(batch[0], 5.0);
        EXPECT_EQ(batch[3], 5.0);
        EXPECT_EQ(batch[4], 5.0);
        EXPECT_EQ(batch[6], 30.0);
        EXPECT_EQ(batch[8], 20.0);
        EXPECT_TRUE(std::isnan(batch[12]));
        EXPECT_EQ(batch[13], 5.0);
    });
}

// Their weights are the plain ones, bit for bit: the signs of zero differences
// and of infinite weights included, over nodes that coincide across the
// widest vector.
TEST(LagrangeEval, NonFiniteDataStaysInBoundsAndBatchesAgree) {
    // Batches and weights run at every vector width this processor has.
    testing::at_each_simd_level([&](auto) {
        const Vec data[][2] = {
            {{0, nan, 2, 3}, {1, 2, 3, 4}},
            {{0, 1, 2, 3}, {1, inf, 3, 4}},
            {{-inf, 0, inf}, {1, 2, 3}},
            {{1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}},
            {{2, 0, 2, -1, 0, 2, 5, 0, 1, -0.0, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        };
        const Vec q = {-inf, -1, 0, 0.5, 1, 2, 3, inf, nan};
        for (const auto& d : data) {
            const LagrangeCore core = fitted(d[0], d[1]);
            EXPECT_SAME_BITS_ALL(reference_weights(d[0], d[1]).w, copy(core.weights()));
            EXPECT_SAME_BITS_ALL(eval_each(core, q), eval_many(core, q));
        }
    });
}

// Batches of every length up to 40 and one long one, odd and even, with node
// hits; queries in place of their results as well.
TEST(LagrangeEval, EvalManyEqualsEvalOnRandomBatches) {
    // Batches run at every vector width this processor has.
    testing::at_each_simd_level([&](auto) {
        std::mt19937_64 rng(33);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        Vec x(9), y(9);
        for (double& v : x) v = u(rng);
        for (double& v : y) v = u(rng);
        const LagrangeCore core = fitted(x, y);
        Vec q(1001);
        for (double& v : q) v = 3.0 * u(rng);
        std::copy(x.begin(), x.end(), q.begin() + 17);
        std::copy(x.begin(), x.end(), q.begin() + 30);
        q[500] = nan;
        q[501] = inf;
        for (std::size_t len = 0; len <= 40; ++len) {
            const Vec part(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_SAME_BITS_ALL(eval_each(core, part), eval_many(core, part)) << "length " << len;
        }
        const Vec expected = eval_each(core, q);
        EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));
        Vec in_place = q;
        ASSERT_TRUE(core.eval_many(in_place, in_place).ok());
        EXPECT_SAME_BITS_ALL(expected, in_place);
    });
}

// ---- update_y -----------------------------------------------------------------

TEST(LagrangeUpdateY, ReplacesOrdinatesAndKeepsNodesAndWeights) {
    LagrangeCore core = fitted({2, 0, 1}, {7, 1, 3});
    const Vec w = copy(core.weights());
    const double before = eval(core, 0.5);
    ASSERT_TRUE(core.update_y({14, 2, 6}).ok());
    EXPECT_SAME_BITS_ALL(w, copy(core.weights()));
    EXPECT_EQ(copy(core.x_values()), (Vec{2, 0, 1}));
    EXPECT_EQ(copy(core.y_values()), (Vec{14, 2, 6}));
    EXPECT_SAME_BITS_ALL(weigh(w, {14, 2, 6}), copy(core.weighted_y()));
    EXPECT_EQ(eval(core, 0.5), 2.0 * before);  // doubling y doubles every sum exactly
    EXPECT_LE(ulp_distance(eval(core, 0.5), 3.5), 4u);
    EXPECT_EQ(eval(core, 1), 6.0);
}

TEST(LagrangeUpdateY, RefusesAnotherLengthAndChangesNothing) {
    for (const Vec& y : {Vec{1}, Vec{}, Vec{1, 2, 3, 4}}) {
        LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
        EXPECT_EQ(core.update_y(y).message(), "New y must have the same length as x");
        EXPECT_EQ(copy(core.y_values()), (Vec{1, 3, 7}));
        EXPECT_EQ(copy(core.weighted_y()), (Vec{0.5, -3, 3.5}));
        EXPECT_EQ(eval(core, 1), 3.0);
    }
}

// ---- add_point ----------------------------------------------------------------

TEST(LagrangeAddPoint, UpdatesWeightsAsTheFormulasSay) {
    std::mt19937_64 rng(34);
    std::uniform_real_distribution<double> u(-3.0, 5.0);
    Vec x(5), y(5);
    for (double& v : x) v = u(rng);
    for (double& v : y) v = u(rng);
    LagrangeCore core = fitted(x, y);
    Weights r = reference_weights(x, y);
    for (int step = 0; step < 20; ++step) {  // grows past several capacities
        const double x_new = u(rng);
        const double y_new = u(rng);
        ASSERT_TRUE(core.add_point(x_new, y_new).ok());
        r = reference_add_point(x, y, r.w, x_new, y_new);
        x.push_back(x_new);
        y.push_back(y_new);
        EXPECT_EQ(copy(core.x_values()), x);
        EXPECT_EQ(copy(core.y_values()), y);
        EXPECT_SAME_BITS_ALL(r.w, copy(core.weights()));
        EXPECT_SAME_BITS_ALL(r.wy, copy(core.weighted_y()));
        Vec q = {u(rng), u(rng), u(rng), x_new};
        Vec expected;
        for (double v : q) expected.push_back(reference_value(x, y, r, v));
        EXPECT_SAME_BITS_ALL(expected, eval_each(core, q));
        EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));
    }
}

TEST(LagrangeAddPoint, AppendsAndAgreesWithAFreshFit) {
    // A point on 1 + x + x^2 keeps the polynomial.
    LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    ASSERT_TRUE(core.add_point(3, 13).ok());
    EXPECT_EQ(core.size(), 4u);
    EXPECT_LE(ulp_distance(eval(core, 0.5), 1.75), 4u);
    EXPECT_LE(ulp_distance(eval(core, -2), 3.0), 4u);

    // The new node goes to the end, whatever its value.
    LagrangeCore inside = fitted({0, 1, 2}, {1, 3, 7});
    ASSERT_TRUE(inside.add_point(1.5, 0).ok());
    EXPECT_EQ(copy(inside.x_values()), (Vec{0, 1, 2, 1.5}));
    EXPECT_EQ(copy(inside.y_values()), (Vec{1, 3, 7, 0}));
    EXPECT_EQ(eval(inside, 1.5), 0.0);
    const LagrangeCore fresh = fitted({0, 1, 2, 1.5}, {1, 3, 7, 0});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(ulp_distance(inside.weights()[i], fresh.weights()[i]), 4u);
    for (double q : {-1.0, 0.25, 0.75, 1.25, 1.75, 3.0}) EXPECT_LE(ulp_distance(eval(inside, q), eval(fresh, q)), 16u);
}

TEST(LagrangeAddPoint, RefusesAnExistingNodeWithinAnAbsoluteToleranceAndChangesNothing) {
    struct Case {
        double x_new;
        const char* text;  // null: accepted
    };
    const Case cases[] = {
        {1.0, "x_new 1 already exists"},
        {0.25, "x_new 0.25 already exists"},
        {1e-17, "x_new 0.00000000000000001 already exists"},
        {-0.0, "x_new -0 already exists"},
        {0x1p-53, "x_new 0.00000000000000011102230246251565 already exists"},
        {0x1p-52, nullptr},        // not strictly within 2^-52 of 0
        {1.0 + 0x1p-52, nullptr},  // the tolerance is absolute
        {nan, nullptr},            // a NaN distance matches nothing
    };
    for (const Case& c : cases) {
        LagrangeCore core = fitted({0, 0.25, 1, 2}, {1, 2, 3, 7});
        const Vec w = copy(core.weights());
        const Status status = core.add_point(c.x_new, 5);
        if (c.text == nullptr) {
            EXPECT_TRUE(status.ok()) << c.x_new;
            EXPECT_EQ(core.size(), 5u);
            EXPECT_EQ(eval(core, 0.25), 2.0);  // a node hit needs no weight
            continue;
        }
        EXPECT_EQ(status.message(), c.text);
        EXPECT_EQ(copy(core.x_values()), (Vec{0, 0.25, 1, 2}));
        EXPECT_EQ(copy(core.y_values()), (Vec{1, 2, 3, 7}));
        EXPECT_SAME_BITS_ALL(w, copy(core.weights()));
        EXPECT_EQ(core.weighted_y().size(), 4u);
    }
}

// ---- range of the weights -------------------------------------------------------

Vec chebyshev_points(std::size_t n, double a, double b) {
    Vec x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double theta = std::numbers::pi * (2.0 * static_cast<double>(i) + 1.0) / (2.0 * static_cast<double>(n));
        x[i] = 0.5 * (a + b) + 0.5 * (b - a) * std::cos(theta);
    }
    return x;
}

bool all_normal(const Vec& w) {
    return std::all_of(w.begin(), w.end(), [](double v) { return std::isnormal(v); });
}

// Plain products of a hundred differences over [0, 1e4], or of a thousand
// over [-1, 1], leave the range of doubles: the weights are formed with their
// exponents apart, and stay proportional to the known Chebyshev weights
// (-1)^i sin(theta_i); the values are those of the smooth function, also a
// hair away from a node.
TEST(LagrangeRange, WeightsBeyondTheRangeOfDoublesStaySound) {
    struct Case {
        std::size_t n;
        double a, b;
    };
    for (const Case& c : {Case{100, 0, 1e4}, Case{1000, -1, 1}, Case{2000, -1, 1}}) {
        const Vec x = chebyshev_points(c.n, c.a, c.b);
        const auto f = [&c](double t) { return std::sin(6.0 * (t - c.a) / (c.b - c.a)); };
        Vec y;
        for (double v : x) y.push_back(f(v));
        ASSERT_FALSE(all_normal(reference_weights(x, y).w)) << "n=" << c.n;  // the plain weights fail

        const LagrangeCore core = fitted(x, y);
        EXPECT_NE(core.weight_exponent(), 0);
        const double theta0 = std::numbers::pi / (2.0 * static_cast<double>(c.n));
        for (std::size_t i = 0; i < c.n; ++i) {
            const double theta = std::numbers::pi * (2.0 * static_cast<double>(i) + 1.0) / (2.0 * static_cast<double>(c.n));
            const double expected = (i % 2 == 0 ? 1.0 : -1.0) * std::sin(theta) / std::sin(theta0);
            ASSERT_NEAR(core.weights()[i] / core.weights()[0], expected, 1e-9 * std::fabs(expected)) << i;
        }

        std::mt19937_64 rng(35);
        std::uniform_real_distribution<double> u(c.a, c.b);
        Vec q;
        for (int k = 0; k < 200; ++k) q.push_back(u(rng));
        for (std::size_t k = 0; k < c.n; k += 37) q.push_back(x[k] + 1e-13 * (c.b - c.a));
        const Vec values = eval_many(core, q);
        EXPECT_SAME_BITS_ALL(eval_each(core, q), values);
        for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(values[k], f(q[k]), 1e-12) << "n=" << c.n << " q=" << q[k];
    }
}

// Plain weights that are normal but huge are scaled by a power of two: the
// weights are the plain ones times 2^weight_exponent() and every value is the
// value of the plain weights, bit for bit; add_point keeps that exponent.
TEST(LagrangeRange, HugeWeightsAreScaledExactly) {
    // Batches run at every vector width this processor has.
    testing::at_each_simd_level([&](auto) {
        Vec x = chebyshev_points(600, -1, 1);
        std::mt19937_64 rng(36);
        std::shuffle(x.begin(), x.end(), rng);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        Vec y(x.size());
        for (double& v : y) v = u(rng);
        const Weights plain = reference_weights(x, y);
        ASSERT_TRUE(all_normal(plain.w));
        ASSERT_GT(std::ilogb(*std::max_element(plain.w.begin(), plain.w.end())), 512);

        LagrangeCore core = fitted(x, y);
        const auto e = static_cast<int>(core.weight_exponent());
        ASSERT_NE(e, 0);
        const auto scaled = [e](Vec w) {
            for (double& v : w) v = std::ldexp(v, e);
            return w;
        };
        EXPECT_SAME_BITS_ALL(scaled(plain.w), copy(core.weights()));
        EXPECT_SAME_BITS_ALL(scaled(plain.wy), copy(core.weighted_y()));
        Vec q;
        for (int k = 0; k < 200; ++k) q.push_back(u(rng));
        q.push_back(x[7]);
        Vec expected;
        for (double v : q) expected.push_back(reference_value(x, y, plain, v));
        EXPECT_SAME_BITS_ALL(expected, eval_each(core, q));
        EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));

        ASSERT_TRUE(core.add_point(0.123456789, 0.5).ok());
        const Weights added = reference_add_point(x, y, plain.w, 0.123456789, 0.5);
        EXPECT_EQ(core.weight_exponent(), e);
        EXPECT_SAME_BITS_ALL(scaled(added.w), copy(core.weights()));
    });
}

// Points added one by one to a hundred and seventy Chebyshev points over
// [0, 1e4]: the weights shrink by about 1e4 a point and are rescaled as they
// go, and the interpolant ends as sound as a fit of all points at once.
TEST(LagrangeRange, AddPointKeepsWeightsInRange) {
    Vec x = chebyshev_points(170, 0, 1e4);
    std::mt19937_64 rng(37);
    std::shuffle(x.begin(), x.end(), rng);
    const auto f = [](double t) { return std::sin(6e-4 * t); };
    Vec y;
    for (double v : x) y.push_back(f(v));
    LagrangeCore core = fitted(Vec(x.begin(), x.begin() + 20), Vec(y.begin(), y.begin() + 20));
    for (std::size_t i = 20; i < x.size(); ++i) {
        ASSERT_TRUE(core.add_point(x[i], y[i]).ok());
        for (double w : core.weights()) ASSERT_TRUE(std::isfinite(w) && w != 0.0) << i;
    }
    ASSERT_FALSE(all_normal(reference_weights(x, y).w));
    const LagrangeCore fresh = fitted(x, y);
    std::uniform_real_distribution<double> u(0.0, 1e4);
    for (int k = 0; k < 200; ++k) {
        const double q = u(rng);
        EXPECT_NEAR(eval(core, q), f(q), 1e-12) << q;
        EXPECT_NEAR(eval(fresh, q), f(q), 1e-12) << q;
    }
}

// ---- derivatives and integrals -----------------------------------------------

// The derivative of the given order as the core states it (the head comment
// of its header), one rounding per line: the nearest node i, then the passes
// k = 0 .. order over the other nodes.
// D_K = p^(K)(q) / K!.
double reference_taylor_term(const Vec& x, const Vec& y, const Vec& w, std::size_t order, double q) {
    const std::size_t n = x.size();
    std::size_t i = 0;
    double best = std::fabs(q - x[0]);
    for (std::size_t j = 1; j < n; ++j) {
        const double distance = std::fabs(q - x[j]);
        if (distance < best) {
            best = distance;
            i = j;
        }
    }
    const double d_i = q - x[i];
    Vec big_d(order), big_g(order + 2);
    big_g[0] = y[i];
    double big_l = 0.0, big_m = 0.0;
    for (std::size_t k = 0;; ++k) {
        double big_c = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double d = q - x[j];
            const double r = 1.0 / d;
            const double lambda = w[j] * r;
            double g = y[j];
            for (std::size_t l = 1; l <= k; ++l) {
                const double difference = big_d[l - 1] - g;
                g = difference * r;
            }
            const double difference = g - big_g[k];
            const double term = lambda * difference;
            big_c = big_c + term;
            if (k == 0) big_l = big_l + lambda;
        }
        if (k == 0) {
            const double product = d_i * big_l;
            big_m = w[i] + product;
        }
        big_g[k + 1] = big_c / big_m;
        const double product = d_i * big_g[k + 1];
        const double d_k = big_g[k] + product;
        if (k == order) return d_k;
        big_d[k] = d_k;
    }
}

// p^(K)(q) = D_K * K!, the factorial exact up to 22!.
double reference_derivative(const Vec& x, const Vec& y, const Vec& w, std::size_t order, double q) {
    if (order >= x.size()) return 0.0;
    double factorial = 1.0;
    for (std::size_t j = 2; j <= order; ++j) factorial = factorial * static_cast<double>(j);
    return reference_taylor_term(x, y, w, order, q) * factorial;
}

// Random data, and queries at, next to and away from the nodes, at every
// vector level: every order follows the formulas bit for bit, and the lowest
// and highest orders in batches of every length as well; orders from n on
// give 0.
TEST(LagrangeCalculus, DerivativesFollowTheFormulasBitForBit) {
    testing::at_each_simd_level([&](auto) {
        std::mt19937_64 rng(37);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        for (std::size_t n : {1u, 2u, 3u, 5u, 8u, 13u}) {
            Vec x(n), y(n);
            for (double& v : x) v = u(rng);
            for (double& v : y) v = u(rng);
            const LagrangeCore core = fitted(x, y);
            const Vec w = reference_weights(x, y).w;
            Vec q(41);
            for (double& v : q) v = 1.5 * u(rng);
            for (double v : x) q.insert(q.end(), {v, std::nextafter(v, inf), v + 1e-9});
            q.insert(q.end(), {nan, inf, -inf});
            std::shuffle(q.begin(), q.end(), rng);
            for (std::size_t order = 1; order <= n; ++order) {
                Vec expected;
                for (double v : q) expected.push_back(reference_derivative(x, y, w, order, v));
                EXPECT_SAME_BITS_ALL(expected, derivative_each(core, order, q)) << "n=" << n << " order " << order;
                if (order <= 2 || order + 1 >= n) testing::expect_batches_equal_singles(core, order, q);
            }
        }
    });
}

// Orders above 63 go one query at a time, their scratch on the stack: the
// same formulas, bit for bit (K! applied as the core applies it), singly and
// in a batch.
TEST(LagrangeCalculus, HighOrdersFollowTheFormulasOneQueryAtATime) {
    const std::size_t n = 66;
    const Vec x = chebyshev_points(n, -1, 1);
    Vec y;
    for (double v : x) y.push_back(std::exp(v));
    const LagrangeCore core = fitted(x, y);
    const Vec w = reference_weights(x, y).w;
    Vec q;
    for (int k = 0; k < 9; ++k) q.push_back(-1.1 + 0.27 * k);
    q.push_back(x[5]);
    for (std::size_t order : {63u, 64u, 65u}) {
        const detail::ScaledFactorial factorial(order);
        Vec expected;
        for (double v : q) expected.push_back(factorial.times(reference_taylor_term(x, y, w, order, v)));
        EXPECT_SAME_BITS_ALL(expected, derivative_each(core, order, q)) << "order " << order;
        EXPECT_SAME_BITS_ALL(expected, derivative_many(core, order, q)) << "order " << order;
    }
}

// The common power of two of the kept weights cancels: a core whose plain
// weights are huge gives the derivatives of the plain weights, bit for bit.
TEST(LagrangeCalculus, ScaledWeightsGiveThePlainDerivativesExactly) {
    testing::at_each_simd_level([&](auto) {
        Vec x = chebyshev_points(600, -1, 1);
        std::mt19937_64 rng(38);
        std::shuffle(x.begin(), x.end(), rng);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        Vec y(x.size());
        for (double& v : y) v = u(rng);
        const LagrangeCore core = fitted(x, y);
        ASSERT_NE(core.weight_exponent(), 0);
        const Vec w = reference_weights(x, y).w;
        Vec q = {x[3], x[100] + 1e-12};
        for (int k = 0; k < 10; ++k) q.push_back(u(rng));
        for (std::size_t order : {1u, 2u}) {
            Vec expected;
            for (double v : q) expected.push_back(reference_derivative(x, y, w, order, v));
            EXPECT_SAME_BITS_ALL(expected, derivative_many(core, order, q)) << "order " << order;
        }
    });
}

// Data of a polynomial of the method's degree: every derivative agrees with
// the polynomial's to rounding at the nodes, a hair away from them (where
// the barycentric sums alone would cancel every digit) and between them;
// the integrals as well. (Outside the nodes the barycentric form itself
// loses digits, as its values do.)
TEST(LagrangeCalculus, AccurateAtAndNextToTheNodes) {
    std::mt19937_64 rng(39);
    for (std::size_t n = 2; n <= 7; ++n) {
        const testing::MonomialPolynomial p = testing::MonomialPolynomial::random(n, rng);
        testing::MonomialPolynomial magnitude = p;  // |coefficients|: the scale of the rounding
        for (double& v : magnitude.a) v = std::fabs(v);
        Vec x(n);
        std::iota(x.begin(), x.end(), -3.0);
        std::shuffle(x.begin(), x.end(), rng);
        Vec y;
        for (double v : x) y.push_back(p(v));
        const LagrangeCore core = fitted(x, y);
        Vec q = {0.0, 1e-300, -1e-300, 4.9e-324, 0.37, -2.5, 2.75};
        for (double v : x) q.insert(q.end(), {v, std::nextafter(v, inf), v - 1e-9});
        for (std::size_t order = 1; order < n; ++order) {
            for (double v : q) {
                const double expected = p.derivative(v, order);
                EXPECT_NEAR(testing::derivative(core, v, order), expected, 1e-12 * magnitude.derivative(6.0, order))
                    << "n=" << n << " order " << order << " q=" << v;
            }
        }
        for (const auto& [a, b] : {std::pair{-3.0, 2.5}, {0.25, 0.75}, {1.0, -2.0}, {-3.5, 3.5}}) {
            EXPECT_NEAR(integral(core, a, b), p.integral(a, b), 1e-14 * p.integral_scale(a, b)) << "n=" << n;
        }
    }
}

// A thousand Chebyshev points, whose weights leave the range of doubles:
// the first derivative and the integral are those of the smooth function.
TEST(LagrangeCalculus, SoundBeyondTheRangeOfThePlainWeights) {
    const std::size_t n = 1000;
    const Vec x = chebyshev_points(n, -1, 1);
    Vec y;
    for (double v : x) y.push_back(std::sin(6.0 * v));
    const LagrangeCore core = fitted(x, y);
    ASSERT_NE(core.weight_exponent(), 0);
    Vec q = {-0.999, -0.5, 0.0, 0.123, 0.75, 0.9999, x[0], x[500], x[999]};
    for (std::size_t k = 0; k < n; k += 97) q.push_back(x[k] + 1e-13);
    const Vec d = derivative_many(core, 1, q);
    for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(d[k], 6.0 * std::cos(6.0 * q[k]), 1e-9) << q[k];
    EXPECT_NEAR(integral(core, -1.0, 0.5), (std::cos(6.0) - std::cos(3.0)) / 6.0, 1e-13);
}

// Smooth data on a few points: the first three derivatives against central
// differences (of the values, and of the second derivative).
TEST(LagrangeCalculus, AgreesWithFiniteDifferences) {
    Vec x, y;
    for (int k = 0; k < 9; ++k) {
        x.push_back(std::cos(std::numbers::pi * (k + 0.5) / 9.0));
        y.push_back(std::exp(x.back()) * std::sin(3.0 * x.back()));
    }
    const LagrangeCore core = fitted(x, y);
    const auto value = [&core](double t) { return eval(core, t); };
    const auto second = [&core](double t) { return testing::derivative(core, t, 2); };
    for (double q : {-1.2, -0.7, 0.0, 0.31, 0.95, 1.4}) {
        const double h = 1e-4;
        EXPECT_NEAR(testing::derivative(core, q, 1), (value(q + h) - value(q - h)) / (2 * h), 1e-6) << q;
        EXPECT_NEAR(testing::derivative(core, q, 2), (value(q + h) - 2 * value(q) + value(q - h)) / (h * h), 1e-3)
            << q;
        EXPECT_NEAR(testing::derivative(core, q, 3), (second(q + h) - second(q - h)) / (2 * h), 1e-4) << q;
    }
}

// Repeated nodes make the weights infinite: derivatives are non-finite or
// whatever the formulas give, without error, and batches agree.
TEST(LagrangeCalculus, RepeatedNodesStayInBoundsAndBatchesAgree) {
    const LagrangeCore core = fitted({0, 1, 1, 3}, {1, 2, 3, 4});
    Vec q(45);
    for (std::size_t k = 0; k < q.size(); ++k) q[k] = -1.0 + 0.125 * static_cast<double>(k);
    for (std::size_t order : {1u, 2u, 3u}) testing::expect_batches_equal_singles(core, order, q);
}

}  // namespace

namespace testing {

template <>
struct ContractTraits<LagrangeCore> {
    static LagrangeCore make() { return LagrangeCore(); }
    static Status fit(LagrangeCore& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, -1.0, 3.0, 0.5});
        return core.fit({3.0, -1.0, 0.5}, {2.0, 0.0, 7.0});
    }
    static Status fit_invalid(LagrangeCore& core) { return core.fit({1.0, 0.0, 1.0}, {5.0, 6.0}); }
    static std::vector<double> queries() { return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.0, -1.0, 0.25}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Lagrange, CoreContract, LagrangeCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Lagrange, CalculusContract, LagrangeCore);

}  // namespace testing
}  // namespace ondrivo
