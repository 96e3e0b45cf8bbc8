#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/quadratic_core.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing::eval;
using testing::eval_each;
using testing::eval_many;

QuadraticCore fitted(Vec x, Vec y) { return testing::fitted_core<QuadraticCore>(std::move(x), std::move(y)); }

// ---- the stated formulas, one rounding per line --------------------------------

struct Abc {
    double a, b, c;
};

Abc triplet_formula(double x0, double x1, double x2, double y0, double y1, double y2) {
    // D = x0^2 (x2 - x1) + ((x2^2 x1 - x1^2 x2) - (x2^2 - x1^2) x0)
    const double x0_sq = x0 * x0;
    const double x1_sq = x1 * x1;
    const double x2_sq = x2 * x2;
    const double d_first = x0_sq * (x2 - x1);
    const double d_inner_left = x2_sq * x1 - x1_sq * x2;
    const double d_inner_right = (x2_sq - x1_sq) * x0;
    const double d = d_first + (d_inner_left - d_inner_right);
    if (std::fabs(d) < 1e-12) {
        const double s = (y1 - y0) / (x1 - x0);
        const double x0s = x0 * s;
        return {y0 - x0s, s, 0.0};
    }
    // a = ((x2^2 x1 - x1^2 x2) y0 - (x0 x2^2 - x0^2 x2) y1 + (x0 x1^2 - x0^2 x1) y2) / D
    const double a_1 = (x2_sq * x1 - x1_sq * x2) * y0;
    const double a_2 = (x0 * x2_sq - x0_sq * x2) * y1;
    const double a_3 = (x0 * x1_sq - x0_sq * x1) * y2;
    const double a_num = (a_1 - a_2) + a_3;
    // b = (x1^2 y0 - x0^2 y1 + ((y1 x2^2 - y2 x1^2) - (x2^2 y0 - x0^2 y2))) / D
    const double b_left = x1_sq * y0 - x0_sq * y1;
    const double b_inner = (y1 * x2_sq - y2 * x1_sq) - (x2_sq * y0 - x0_sq * y2);
    const double b_num = b_left + b_inner;
    // c = ((x2 - x1) y0 + ((x1 y2 - x2 y1) - (y2 - y1) x0)) / D
    const double c_left = (x2 - x1) * y0;
    const double c_inner = (x1 * y2 - x2 * y1) - (y2 - y1) * x0;
    const double c_num = c_left + c_inner;
    return {a_num / d, b_num / d, c_num / d};
}

double parabola(const QuadraticCore& core, std::size_t t, double q) {
    const double* k = core.coefficients().data() + 3 * t;
    const double cq = k[2] * q;
    const double cq_b = cq + k[1];
    const double times_q = cq_b * q;
    return times_q + k[0];
}

// Triplet by the equal-spacing rule.
std::size_t uniform_triplet(const QuadraticCore& core, double q) {
    const std::size_t last = core.size() - 3;
    const double f = std::floor((q - core.x_values()[0]) * *core.uniform_inv_step());
    if (!(f > 0.0)) return 0;
    return f - 1.0 >= static_cast<double>(last) ? last : static_cast<std::size_t>(f - 1.0);
}

// Triplet by the knot count u = number of knots <= q (0 for NaN).
std::size_t counted_triplet(const QuadraticCore& core, double q) {
    const auto x = core.x_values();
    const std::size_t u =
        std::isnan(q) ? 0 : static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
    return std::min(u < 2 ? 0 : u - 2, core.size() - 3);
}

// Strictly increasing test data: equally spaced, unequal, tiny spacing
// (degenerate triplets), and far from zero.
struct Data {
    const char* name;
    Vec x, y;
};

std::vector<Data> random_data(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> step(0.01, 2.0);
    std::uniform_real_distribution<double> tiny(2e-6, 4e-5);
    std::normal_distribution<double> value(0.0, 10.0);
    std::vector<Data> sets = {{"equal", {}, {}}, {"unequal", {}, {}}, {"tiny", {}, {}}, {"far", {}, {}}};
    for (Data& d : sets) {
        d.x.resize(n);
        d.y.resize(n);
        for (double& v : d.y) v = value(rng);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double k = static_cast<double>(i);
        sets[0].x[i] = 0.375 * k - 4.0;
        sets[1].x[i] = i == 0 ? -3.3 : sets[1].x[i - 1] + step(rng);
        sets[2].x[i] = i == 0 ? 0.1 : sets[2].x[i - 1] + tiny(rng);
        sets[3].x[i] = 1e6 + k + (i % 3 == 0 ? 0.0 : 0.25);
    }
    return sets;
}

// Queries inside, on every knot, outside on both sides.
Vec queries(std::mt19937_64& rng, const Vec& x) {
    const double span = x.back() - x.front();
    std::uniform_real_distribution<double> u(x.front() - 0.2 * span, x.back() + 0.2 * span);
    Vec q(x.begin(), x.end());
    for (int i = 0; i < 500; ++i) q.push_back(u(rng));
    std::shuffle(q.begin(), q.end(), rng);
    return q;
}

// ---- fit ----------------------------------------------------------------------

TEST(QuadraticFit, RefusesBadDataInOrderAndChangesNothing) {
    struct Case {
        Vec x, y;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {{0, 1}, {0, 1, 2}, "x and y must have the same length (2 vs 3)"},  // before the count
        {{}, {}, "Quadratic interpolation requires at least 3 data points"},
        {{0, 1}, {0, 1}, "Quadratic interpolation requires at least 3 data points"},
        {{1, 0}, {0, 1}, "Quadratic interpolation requires at least 3 data points"},  // before the order
        {{0, 1, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {{0, 2, 1, 3}, {0, 1, 2, 3}, "x values must be strictly increasing"},
    };
    for (const Case& c : cases) {
        QuadraticCore unfitted;
        EXPECT_EQ(unfitted.fit(c.x, c.y).message(), c.text);
        EXPECT_FALSE(unfitted.is_fitted());
        EXPECT_TRUE(unfitted.x_values().empty());

        QuadraticCore core = fitted({0, 1, 2, 4}, {1, -1, 3, 0.5});
        const Vec before = eval_each(core, {-1, 0.5, 1.5, 3, 5});
        EXPECT_EQ(core.fit(c.x, c.y).message(), c.text);
        EXPECT_SAME_BITS_ALL(before, eval_each(core, {-1, 0.5, 1.5, 3, 5}));
        EXPECT_EQ(core.coefficients().size(), 6u);
    }
}

TEST(QuadraticFit, CoefficientsFollowTheFormulasBitForBit) {
    std::mt19937_64 rng(21);
    for (std::size_t n : {3u, 4u, 7u, 60u}) {
        for (const Data& d : random_data(rng, n)) {
            const QuadraticCore core = fitted(d.x, d.y);
            ASSERT_EQ(core.coefficients().size(), 3 * (n - 2)) << d.name;
            for (std::size_t i = 0; i + 2 < n; ++i) {
                const Abc k = triplet_formula(d.x[i], d.x[i + 1], d.x[i + 2], d.y[i], d.y[i + 1], d.y[i + 2]);
                EXPECT_SAME_BITS(k.a, core.coefficients()[3 * i]) << d.name << " n=" << n << " triplet " << i;
                EXPECT_SAME_BITS(k.b, core.coefficients()[3 * i + 1]) << d.name << " n=" << n << " triplet " << i;
                EXPECT_SAME_BITS(k.c, core.coefficients()[3 * i + 2]) << d.name << " n=" << n << " triplet " << i;
            }
        }
    }
}

TEST(QuadraticFit, DetectsEqualSpacing) {
    struct Case {
        Vec x;
        std::optional<double> inv_step;
    };
    const Case cases[] = {
        {{0, 1, 2}, 1.0},
        {{0, 1, 2, 3}, 1.0},
        {{0, 0.5, 1.0, 1.5}, 2.0},
        {{0, 1, 2, 3.001}, std::nullopt},
        {{0, 1, 3}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fitted(c.x, Vec(c.x.size(), 1.0)).uniform_inv_step(), c.inv_step);
}

TEST(QuadraticFit, DegenerateTripletBecomesTheLineThroughItsFirstTwoPoints) {
    // |D| = 2e-15 < 1e-12: the third point is ignored.
    const QuadraticCore core = fitted({0, 1e-5, 2e-5}, {0, 1, 5});
    EXPECT_EQ(core.coefficients()[0], 0.0);
    EXPECT_EQ(core.coefficients()[1], 1.0 / 1e-5);
    EXPECT_EQ(core.coefficients()[2], 0.0);
    EXPECT_NEAR(eval(core, 2e-5), 2.0, 1e-12);
    EXPECT_NEAR(eval_many(core, {2e-5})[0], 2.0, 1e-12);
}

// ---- evaluation -----------------------------------------------------------------

TEST(QuadraticEval, ThreePointsGiveOneParabolaEverywhere) {
    const QuadraticCore core = fitted({0, 1, 3}, {1, 2, 10});  // y = x^2 + 1
    for (double q : {-10.0, -1.0, 0.0, 0.5, 1.0, 2.0, 3.0, 4.5, 100.0}) {
        EXPECT_NEAR(eval(core, q), q * q + 1.0, 1e-12 * (q * q + 1.0)) << q;
    }
    EXPECT_EQ(eval_many(core, {-10.0, 0.5, 100.0}), eval_each(core, {-10.0, 0.5, 100.0}));
}

TEST(QuadraticEval, EachIntervalUsesTheTripletWithItsLeftKnotInTheMiddle) {
    // Squares: every triplet is the same parabola, up to rounding.
    const QuadraticCore squares = fitted({0, 1, 2, 3}, {0, 1, 4, 9});
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_NEAR(squares.coefficients()[3 * t], 0.0, 1e-14);
        EXPECT_NEAR(squares.coefficients()[3 * t + 1], 0.0, 1e-14);
        EXPECT_NEAR(squares.coefficients()[3 * t + 2], 1.0, 1e-14);
    }
    EXPECT_NEAR(eval(squares, 2.5), 6.25, 1e-14);

    // Off one parabola: [0, 2) on the points 0, 1, 2 (y = x^2) and [2, ...)
    // on the points 1, 2, 3 (y = -3.5x^2 + 13.5x - 9); both meet y[2] at 2.
    const QuadraticCore kinked = fitted({0, 1, 2, 3}, {0, 1, 4, 0});
    for (const Vec& q : {Vec{-1.0, 0.5, 1.5, 1.99}, Vec{2.0, 2.5, 3.0, 4.0}}) {
        for (double v : q) {
            const double expected = v < 2 ? v * v : (-3.5 * v + 13.5) * v - 9.0;
            EXPECT_NEAR(eval(kinked, v), expected, 1e-12) << v;
        }
    }
    EXPECT_NEAR(eval(kinked, 2.0), 4.0, 1e-14);
    EXPECT_NEAR(eval(kinked, std::nextafter(2.0, 0.0)), 4.0, 1e-14);
}

// Every path's value equals the stated triplet rule and (c*q + b)*q + a,
// bit for bit, on random data of each kind.
TEST(QuadraticEval, EveryPathFollowsItsRuleBitForBit) {
    std::mt19937_64 rng(22);
    for (std::size_t n : {3u, 4u, 5u, 9u, 33u, 200u}) {
        for (const Data& d : random_data(rng, n)) {
            const QuadraticCore core = fitted(d.x, d.y);
            const bool uniform = core.uniform_inv_step().has_value();
            ASSERT_EQ(uniform, std::string(d.name) == "equal" && n >= 3) << d.name;
            const Vec q = queries(rng, d.x);
            const auto single_rule = [&](double v) {
                return parabola(core, uniform ? uniform_triplet(core, v) : counted_triplet(core, v), v);
            };

            // One query, and an unsorted batch: the equal-spacing rule or the count.
            const Vec batch = eval_many(core, q);
            for (std::size_t i = 0; i < q.size(); ++i) {
                ASSERT_SAME_BITS(single_rule(q[i]), eval(core, q[i])) << d.name << " n=" << n << " q=" << q[i];
                ASSERT_SAME_BITS(single_rule(q[i]), batch[i]) << d.name << " n=" << n << " q=" << q[i];
            }
            // A sorted batch, knots repeated: the counter, whatever the grid.
            Vec sorted = q;
            sorted.insert(sorted.end(), d.x.begin(), d.x.end());
            std::sort(sorted.begin(), sorted.end());
            const Vec on_sorted = eval_many(core, sorted);
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                ASSERT_SAME_BITS(parabola(core, counted_triplet(core, sorted[i]), sorted[i]), on_sorted[i])
                    << d.name << " n=" << n << " q=" << sorted[i];
            }
        }
    }
}

TEST(QuadraticEval, NaNQueryGivesNaNOnEveryPath) {
    const QuadraticCore uniform = fitted({0, 1, 2, 3}, {0, 1, 4, 0});
    const QuadraticCore unequal = fitted({0, 1, 3, 4}, {0, 1, 4, 0});
    for (const QuadraticCore* core : {&uniform, &unequal}) {
        EXPECT_TRUE(std::isnan(eval(*core, nan)));
        EXPECT_TRUE(std::isnan(eval_many(*core, {nan})[0]));  // one query: the sorted path
        const Vec out = eval_many(*core, Vec{2.5, nan, 0.5, 1, 2, 3, nan, inf, -1});  // two blocks' worth
        EXPECT_TRUE(std::isnan(out[1]) && std::isnan(out[6]));
        EXPECT_SAME_BITS(eval(*core, 2.5), out[0]);
    }
}

// A NaN knot passes the fit. Every triplet that contains it is NaN; the
// equal-spacing index and the sorted counter pick the triplet that the
// rules pick on the grid without the NaN, and bisection picks that one or
// one that contains the NaN. No path reads outside the data.
TEST(QuadraticEval, NaNKnotsGiveNaNWhereTheyMeetTheTriplet) {
    std::mt19937_64 rng(23);
    for (bool equal : {true, false}) {
        for (std::size_t j : {0u, 1u, 2u, 5u, 8u, 9u}) {
            Vec clean(10);
            for (std::size_t i = 0; i < clean.size(); ++i) {
                const double k = static_cast<double>(i);
                clean[i] = equal ? k : 0.1 * k * k + k;
            }
            Vec x = clean;
            x[j] = nan;
            const QuadraticCore core = fitted(x, Vec{1, -2, 3, 0, 5, 2, -1, 4, 4, 7});
            ASSERT_EQ(core.uniform_inv_step().has_value(), equal && j >= 2);
            for (std::size_t t = 0; t < 8; ++t) {
                const bool meets = t <= j && j <= t + 2;
                for (std::size_t k = 0; k < 3; ++k) ASSERT_EQ(std::isnan(core.coefficients()[3 * t + k]), meets);
            }

            const auto clean_value = [&](double v) {
                const auto at = std::upper_bound(clean.begin(), clean.end(), v);
                const std::size_t u = static_cast<std::size_t>(at - clean.begin());
                return parabola(core, std::min(u < 2 ? 0 : u - 2, std::size_t{7}), v);
            };
            // Exact paths give the clean rule's value; bisection may give NaN instead.
            const auto check = [&](const Vec& qs, const Vec& got, bool exact, const char* path) {
                for (std::size_t i = 0; i < qs.size(); ++i) {
                    if (exact || !std::isnan(got[i])) {
                        ASSERT_SAME_BITS(clean_value(qs[i]), got[i]) << path << " j=" << j << " q=" << qs[i];
                    }
                }
            };
            const bool indexed = core.uniform_inv_step().has_value();
            Vec q = queries(rng, clean);
            check(q, eval_each(core, q), indexed, "eval");
            check(q, eval_many(core, q), indexed, "unsorted");
            std::sort(q.begin(), q.end());
            check(q, eval_many(core, q), true, "sorted");
        }
    }
}


// ---- calculus -----------------------------------------------------------------

// The triplet eval selects on unequal knots: u = the number of knots <= q,
// triplet min(max(u - 2, 0), n - 3).
std::size_t selected_triplet(const Vec& x, double q) {
    const std::size_t u = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
    return std::min(u < 2 ? 0 : u - 2, x.size() - 3);
}

// The integral of a triplet over [u, v], one rounding per line.
double triplet_area_formula(const double* k, double u, double v) {
    const double h = v - u;
    const double p = (k[2] * u + k[1]) * u + k[0];
    const double slope = (2.0 * k[2]) * u + k[1];
    const double third = k[2] / 3.0;
    return ((third * h + slope * 0.5) * h + p) * h;
}

TEST(QuadraticDerivative, IsTheSelectedTripletsDerivativeBitForBit) {
    const Vec x = {0.0, 1.0, 2.5, 3.0, 4.5};
    const QuadraticCore core = fitted(x, {1.0, -1.0, 3.0, 0.5, 2.0});
    const auto k = core.coefficients();
    for (double q : {-2.0, 0.0, 0.5, 1.0, 2.0, 2.5, 2.75, 3.0, 4.0, 4.5, 7.0}) {
        const double* t = k.data() + 3 * selected_triplet(x, q);
        EXPECT_SAME_BITS((2.0 * t[2]) * q + t[1], testing::derivative(core, q, 1)) << "q=" << q;
        EXPECT_SAME_BITS(2.0 * t[2], testing::derivative(core, q, 2)) << "q=" << q;
        EXPECT_SAME_BITS(0.0, testing::derivative(core, q, 3)) << "q=" << q;
        // Away from the knots, the central difference of the values.
        if (std::find(x.begin(), x.end(), q) == x.end()) {
            const double h = 1e-4;
            EXPECT_NEAR((eval(core, q + h) - eval(core, q - h)) / (2 * h), testing::derivative(core, q, 1), 1e-7);
        }
    }
    for (std::size_t order : {1u, 2u, 3u}) EXPECT_TRUE(std::isnan(testing::derivative(core, nan, order)));
}

TEST(QuadraticDerivative, ReproducesQuadraticDataOnEveryPath) {
    const auto f = [](double v) { return (3.0 * v - 2.0) * v + 1.0; };
    for (const Vec& x : {Vec{-1.0, -0.25, 0.5, 1.25, 2.0, 2.75}, Vec{-1.0, -0.5, 0.75, 1.0, 2.0, 2.25}}) {
        Vec y;
        for (double v : x) y.push_back(f(v));
        const QuadraticCore core = fitted(x, y);
        Vec xs;
        for (double q = -2.0; q <= 3.5; q += 0.0625) xs.push_back(q);
        for (double q : xs) {
            EXPECT_NEAR(6.0 * q - 2.0, testing::derivative(core, q, 1), 1e-12) << q;
            EXPECT_NEAR(6.0, testing::derivative(core, q, 2), 1e-12) << q;
        }
        xs.insert(xs.end(), x.begin(), x.end());
        testing::expect_derivative_many_equals_derivative(core, xs, 3);
        const auto exact = [](double a, double b) { return (b * b * b - b * b + b) - (a * a * a - a * a + a); };
        for (double a : {-1.5, -1.0, 0.3, 2.0}) {
            for (double b : {-0.5, 0.75, 1.9, 3.0}) {
                EXPECT_NEAR(exact(a, b), testing::integral(core, a, b), 1e-12) << a << " " << b;
            }
        }
    }
}

TEST(QuadraticIntegral, SumsTheSelectedTripletsFromLeftToRight) {
    const QuadraticCore core = fitted({0.0, 1.0, 2.5, 3.0, 4.5}, {1.0, -1.0, 3.0, 0.5, 2.0});
    const double* k = core.coefficients().data();
    // Below the knots and on the first two segments triplet 0, then one
    // triplet per segment, the last beyond the knots.
    double expected = 0.0;
    expected += triplet_area_formula(k, -1.0, 0.0);
    expected += triplet_area_formula(k, 0.0, 1.0);
    expected += triplet_area_formula(k, 1.0, 2.5);
    expected += triplet_area_formula(k + 3, 2.5, 3.0);
    expected += triplet_area_formula(k + 6, 3.0, 4.5);
    expected += triplet_area_formula(k + 6, 4.5, 5.0);
    EXPECT_SAME_BITS(expected, testing::integral(core, -1.0, 5.0));
    EXPECT_SAME_BITS(-expected, testing::integral(core, 5.0, -1.0));
    EXPECT_SAME_BITS(triplet_area_formula(k + 3, 2.75, 2.875), testing::integral(core, 2.75, 2.875));
}

}  // namespace

namespace testing {

template <>
struct ContractTraits<QuadraticCore> {
    static QuadraticCore make() { return QuadraticCore(); }
    static Status fit(QuadraticCore& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, -1.0, 3.0, 0.5});
        return core.fit({-1.0, 0.5, 3.0}, {2.0, 0.0, 7.0});
    }
    static Status fit_invalid(QuadraticCore& core) { return core.fit({0.0, 1.0, 1.0}, {5.0, 6.0, 7.0}); }
    // The sorted counter and bisection agree on knots too, so knots stay in.
    static std::vector<double> queries() { return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.0, 4.0, -1.0, 2.0, 3.0}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
    static constexpr std::size_t degree = 2;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Quadratic, CoreContract, QuadraticCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Quadratic, CalculusContract, QuadraticCore);

}  // namespace testing
}  // namespace ondrivo
