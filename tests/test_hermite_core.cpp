#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "core/hermite_core.hpp"
#include "tests/core_support.hpp"
#include "tests/newton_reference.hpp"
#include "tests/polynomial_reference.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing::eval;
using testing::eval_each;
using testing::eval_many;
using testing::derivative_each;
using testing::derivative_many;
using testing::integral;

HermiteCore fitted(Vec x, Vec y, Vec dy) { return testing::fitted_core<HermiteCore>(std::move(x), std::move(y), std::move(dy)); }
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y, dy) first.";

Vec copy(std::span<const double> s) { return Vec(s.begin(), s.end()); }

// The whole (2n)^2 divided-difference table over the doubled nodes, as the
// method defines it, one rounding per line; the coefficients are its diagonal.
Vec reference_coefficients(const Vec& x, const Vec& y, const Vec& dy) {
    const std::size_t n = x.size();
    const std::size_t m = 2 * n;
    Vec z(m);
    for (std::size_t i = 0; i < n; ++i) z[2 * i] = z[2 * i + 1] = x[i];
    std::vector<Vec> q(m, Vec(m, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        q[2 * i][0] = y[i];
        q[2 * i + 1][0] = y[i];
        q[2 * i + 1][1] = dy[i];
    }
    for (std::size_t i = 1; i < n; ++i) {
        const double numerator = q[2 * i][0] - q[2 * i - 1][0];
        const double denominator = z[2 * i] - z[2 * i - 1];
        q[2 * i][1] = numerator / denominator;
    }
    for (std::size_t j = 2; j < m; ++j) {
        for (std::size_t r = j; r < m; ++r) {
            const double numerator = q[r][j - 1] - q[r - 1][j - 1];
            const double denominator = z[r] - z[r - j];
            q[r][j] = numerator / denominator;
        }
    }
    Vec c(m);
    for (std::size_t k = 0; k < m; ++k) c[k] = q[k][k];
    return c;
}

// ---- fit --------------------------------------------------------------------

TEST(HermiteFit, RefusesBadDataWithItsTextAndChangesNothing) {
    struct Case {
        Vec x, y, dy;
        const char* text;
    };
    // The second count is a length that differs from the first: the larger
    // of y and dy, or the smaller when the larger equals x's.
    const Case cases[] = {
        {{0, 1, 2}, {0, 1}, {0, 1, 2}, "x and y/dy must have the same length (3 vs 2)"},
        {{0, 1}, {0, 1}, {0, 1, 2, 3}, "x and y/dy must have the same length (2 vs 4)"},
        {{0, 1, 2}, {0, 1, 2, 3, 4}, {0}, "x and y/dy must have the same length (3 vs 5)"},
        {{0, 1}, {0}, {0}, "x and y/dy must have the same length (2 vs 1)"},
        {{}, {}, {1}, "x and y/dy must have the same length (0 vs 1)"},  // lengths before emptiness
        {{}, {}, {}, "x, y, and dy cannot be empty"},
    };
    for (const Case& c : cases) {
        HermiteCore unfitted;
        EXPECT_EQ(unfitted.fit(c.x, c.y, c.dy).message(), c.text);
        EXPECT_FALSE(unfitted.is_fitted());
        EXPECT_EQ(unfitted.size(), 0u);

        HermiteCore core = fitted({0, 1}, {0, 1}, {0, 0});
        EXPECT_EQ(core.fit(c.x, c.y, c.dy).message(), c.text);
        EXPECT_TRUE(core.is_fitted());
        EXPECT_EQ(copy(core.x_values()), (Vec{0, 1}));
        EXPECT_EQ(copy(core.y_values()), (Vec{0, 1}));
        EXPECT_EQ(copy(core.dy_values()), (Vec{0, 0}));
        EXPECT_EQ(copy(core.doubled_nodes()), (Vec{0, 0, 1, 1}));
        EXPECT_EQ(copy(core.coefficients()), (Vec{0, 0, 1, -2}));
    }
}

TEST(HermiteFit, KnownPolynomials) {
    // One point: the tangent line.
    const HermiteCore tangent = fitted({0}, {1}, {2});
    EXPECT_EQ(copy(tangent.coefficients()), (Vec{1, 2}));
    EXPECT_EQ(eval(tangent, 1), 3.0);
    const HermiteCore line = fitted({2}, {5}, {3});
    EXPECT_EQ(line.size(), 1u);
    EXPECT_EQ(copy(line.doubled_nodes()), (Vec{2, 2}));
    for (double q : {-10.0, 0.0, 2.0, 2.5, 7.0}) EXPECT_EQ(eval(line, q), 5 + 3 * (q - 2)) << q;

    // 3x^2 - 2x^3, flat at both ends.
    const HermiteCore cubic = fitted({0, 1}, {0, 1}, {0, 0});
    EXPECT_EQ(copy(cubic.coefficients()), (Vec{0, 0, 1, -2}));
    EXPECT_EQ(cubic.size(), 2u);
    for (double q : {0.0, 0.25, 0.5, 1.0, 2.0, -1.0}) EXPECT_EQ(eval(cubic, q), 3 * q * q - 2 * q * q * q) << q;

    // The same points in the other order: the same polynomial.
    const HermiteCore swapped = fitted({1, 0}, {1, 0}, {0, 0});
    EXPECT_EQ(copy(swapped.doubled_nodes()), (Vec{1, 1, 0, 0}));
    for (double q : {0.0, 0.25, 0.5, 1.0, 2.0, -1.0}) EXPECT_EQ(eval(swapped, q), 3 * q * q - 2 * q * q * q) << q;
}

TEST(HermiteFit, CoefficientsAccessRefusesAnUnfittedCore) {
    const HermiteCore unfitted;
    const Result<std::span<const double>> none = unfitted.coefficients_checked();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.message(), not_fitted);
    EXPECT_TRUE(unfitted.coefficients().empty());

    const HermiteCore core = fitted({0}, {1}, {2});
    const Result<std::span<const double>> some = core.coefficients_checked();
    ASSERT_TRUE(some.ok());
    EXPECT_EQ(copy(some.value()), (Vec{1, 2}));
}

// Random points in random order: the column-at-a-time fit gives the diagonal
// of the whole table bit for bit, and every value is the nested form's.
TEST(HermiteFit, CoefficientsAndValuesAreBitExact) {
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> u(-3.0, 5.0);
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 9u, 17u}) {
        Vec x(n), y(n), dy(n);
        for (double& v : x) v = u(rng);
        for (double& v : y) v = u(rng);
        for (double& v : dy) v = u(rng);
        const HermiteCore core = fitted(x, y, dy);
        const Vec c = reference_coefficients(x, y, dy);
        EXPECT_SAME_BITS_ALL(c, copy(core.coefficients()));
        const Vec z = copy(core.doubled_nodes());
        ASSERT_EQ(z.size(), 2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(z[2 * i], x[i]);
            EXPECT_EQ(z[2 * i + 1], x[i]);
        }

        Vec q(101);
        for (double& v : q) v = u(rng);
        q.insert(q.end(), x.begin(), x.end());
        Vec expected;
        for (double v : q) expected.push_back(testing::newton_nested_value(z, c, v));
        EXPECT_SAME_BITS_ALL(expected, eval_each(core, q));
        EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));
    }
}

// A polynomial of degree 2n - 1 with integer coefficients, given by its
// values and derivatives at integer abscissae, has integer divided
// differences, and small dyadic queries keep every step exact: the values
// and the polynomial agree exactly, also outside the abscissae.
TEST(HermiteFit, ReproducesPolynomialsOfItsDegreeExactly) {
    std::mt19937_64 rng(22);
    std::uniform_int_distribution<int> coefficient(-3, 3);
    for (std::size_t n = 1; n <= 4; ++n) {
        Vec a(2 * n);  // monomial coefficients, degree 2n - 1
        for (double& v : a) v = coefficient(rng);
        const auto p = [&a](double t) {
            double s = 0.0;
            for (std::size_t k = a.size(); k-- > 0;) s = s * t + a[k];
            return s;
        };
        const auto dp = [&a](double t) {
            double s = 0.0;
            for (std::size_t k = a.size(); k-- > 1;) s = s * t + static_cast<double>(k) * a[k];
            return s;
        };
        Vec x(n);
        std::iota(x.begin(), x.end(), -2.0);
        std::shuffle(x.begin(), x.end(), rng);
        Vec y, dy;
        for (double v : x) {
            y.push_back(p(v));
            dy.push_back(dp(v));
        }
        const HermiteCore core = fitted(x, y, dy);
        for (double c : core.coefficients()) EXPECT_EQ(c, std::round(c));
        Vec q;
        for (int k = -6; k <= 6; ++k) q.push_back(0.5 * k);
        Vec expected;
        for (double v : q) expected.push_back(p(v));
        EXPECT_EQ(eval_each(core, q), expected) << "n=" << n;
        EXPECT_EQ(eval_many(core, q), expected) << "n=" << n;
    }
}

// ---- evaluation ---------------------------------------------------------------

TEST(HermiteEval, UnfittedCoreRefusesEveryEvaluation) {
    const HermiteCore core;
    EXPECT_EQ(core.eval(0.5).message(), not_fitted);
    Vec out(4, 7.0);
    EXPECT_EQ(core.eval_many(Vec{1, 2, 3, 4, 5}, out).message(), not_fitted);  // before the lengths
    EXPECT_EQ(out, Vec(4, 7.0));
}

TEST(HermiteEval, RepeatedAbscissaeGiveNonFiniteValuesWithoutError) {
    const HermiteCore core = fitted({0, 0}, {1, 2}, {0, 1});
    const Vec q = {0.0, 0.5, -1.0, 3.0, nan};
    for (double v : eval_many(core, q)) EXPECT_FALSE(std::isfinite(v));
    EXPECT_SAME_BITS_ALL(eval_each(core, q), eval_many(core, q));
}

TEST(HermiteEval, NonFiniteDataStaysInBoundsAndBatchesAgree) {
    const Vec data[][3] = {
        {{0, nan, 2}, {1, 2, 3}, {0, 0, 0}},
        {{0, 1, 2}, {1, inf, 3}, {0, 0, 0}},
        {{0, 1, 2}, {1, 2, 3}, {0, nan, -inf}},
        {{-inf, 0, inf}, {1, 2, 3}, {1, 1, 1}},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
    };
    const Vec q = {-inf, -1, 0, 0.5, 1, 2, 3, inf, nan};
    for (const auto& d : data) {
        const HermiteCore core = fitted(d[0], d[1], d[2]);
        EXPECT_EQ(core.coefficients().size(), 2 * d[0].size());
        EXPECT_SAME_BITS_ALL(eval_each(core, q), eval_many(core, q));
    }
}

// Batches of every length up to 40 and one long one, so that the blocks of
// eight split them every way; queries in place of their results as well.
TEST(HermiteEval, EvalManyEqualsEvalOnRandomBatches) {
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    Vec x(6), y(6), dy(6);
    for (double& v : x) v = u(rng);
    for (double& v : y) v = u(rng);
    for (double& v : dy) v = u(rng);
    const HermiteCore core = fitted(x, y, dy);
    Vec q(1001);
    for (double& v : q) v = 3.0 * u(rng);
    std::copy(x.begin(), x.end(), q.begin() + 17);
    q[500] = nan;
    q[501] = -inf;
    for (std::size_t len = 0; len <= 40; ++len) {
        const Vec part(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_SAME_BITS_ALL(eval_each(core, part), eval_many(core, part)) << "length " << len;
    }
    const Vec expected = eval_each(core, q);
    EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));
    Vec in_place = q;
    ASSERT_TRUE(core.eval_many(in_place, in_place).ok());
    EXPECT_SAME_BITS_ALL(expected, in_place);
}

// ---- derivatives and integrals -----------------------------------------------

// Random data in random order, at every vector level: every order follows
// the generalized Horner scheme over the doubled nodes bit for bit, and the
// lowest and highest orders in batches of every length as well; orders from
// 2n on give 0.
TEST(HermiteCalculus, DerivativesFollowTheNestedSchemeBitForBit) {
    testing::at_each_simd_level([&](auto) {
        std::mt19937_64 rng(23);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        for (std::size_t n : {1u, 2u, 3u, 6u}) {
            Vec x(n), y(n), dy(n);
            for (double& v : x) v = u(rng);
            for (double& v : y) v = u(rng);
            for (double& v : dy) v = u(rng);
            const HermiteCore core = fitted(x, y, dy);
            const Vec z = copy(core.doubled_nodes());
            const Vec c = reference_coefficients(x, y, dy);
            Vec q(41);
            for (double& v : q) v = 1.5 * u(rng);
            q.insert(q.end(), x.begin(), x.end());
            q.insert(q.end(), {nan, inf, -inf});
            for (std::size_t order = 1; order <= 2 * n + 1; ++order) {
                Vec expected;
                for (double v : q) {
                    expected.push_back(order < 2 * n ? testing::newton_nested_derivative(z, c, order, v) : 0.0);
                }
                EXPECT_SAME_BITS_ALL(expected, derivative_each(core, order, q)) << "n=" << n << " order " << order;
                if (order <= 2 || order + 1 >= 2 * n) testing::expect_batches_equal_singles(core, order, q);
            }
        }
    });
}

// Values and first derivatives of a polynomial of degree 2n - 1 with integer
// coefficients at integer abscissae: every derivative is exact at dyadic
// queries, the first one at the abscissae being dy itself; the integrals
// agree to rounding.
TEST(HermiteCalculus, ExactForPolynomialsOfItsDegree) {
    std::mt19937_64 rng(24);
    for (std::size_t n = 1; n <= 4; ++n) {
        const testing::MonomialPolynomial p = testing::MonomialPolynomial::random(2 * n, rng);
        Vec x(n);
        std::iota(x.begin(), x.end(), -2.0);
        std::shuffle(x.begin(), x.end(), rng);
        Vec y, dy;
        for (double v : x) {
            y.push_back(p(v));
            dy.push_back(p.derivative(v, 1));
        }
        const HermiteCore core = fitted(x, y, dy);
        EXPECT_EQ(derivative_each(core, 1, x), dy);
        Vec q;
        for (int k = -6; k <= 6; ++k) q.push_back(0.5 * k);
        for (std::size_t order = 1; order <= 2 * n; ++order) {
            Vec expected;
            for (double v : q) expected.push_back(p.derivative(v, order));
            EXPECT_EQ(derivative_each(core, order, q), expected) << "n=" << n << " order " << order;
            EXPECT_EQ(derivative_many(core, order, q), expected) << "n=" << n << " order " << order;
        }
        for (const auto& [a, b] : {std::pair{-3.0, 2.5}, {0.25, 0.75}, {1.0, -2.0}, {-50.0, 80.0}}) {
            EXPECT_NEAR(integral(core, a, b), p.integral(a, b), 1e-14 * p.integral_scale(a, b)) << "n=" << n;
        }
    }
}

// Smooth data: the derivatives against central differences of the values
// and of the second derivative, the integral against the function's.
TEST(HermiteCalculus, AgreesWithFiniteDifferencesAndTheFunction) {
    Vec x, y, dy;
    for (int k = 0; k < 6; ++k) {
        const double t = -1.0 + 0.4 * k;
        x.push_back(t);
        y.push_back(std::sin(2.0 * t));
        dy.push_back(2.0 * std::cos(2.0 * t));
    }
    const HermiteCore core = fitted(x, y, dy);
    const auto value = [&core](double t) { return eval(core, t); };
    const auto second = [&core](double t) { return testing::derivative(core, t, 2); };
    for (double q : {-1.1, -0.5, 0.0, 0.37, 0.9, 1.2}) {
        const double h = 1e-4;
        EXPECT_NEAR(testing::derivative(core, q, 1), (value(q + h) - value(q - h)) / (2 * h), 1e-7) << q;
        EXPECT_NEAR(testing::derivative(core, q, 2), (value(q + h) - 2 * value(q) + value(q - h)) / (h * h), 1e-4)
            << q;
        EXPECT_NEAR(testing::derivative(core, q, 3), (second(q + h) - second(q - h)) / (2 * h), 1e-5) << q;
        EXPECT_NEAR(testing::derivative(core, q, 1), 2.0 * std::cos(2.0 * q), 1e-4) << q;
    }
    EXPECT_NEAR(integral(core, -1.0, 1.0), 0.0, 1e-6);
    EXPECT_NEAR(integral(core, 0.0, 1.0), (1.0 - std::cos(2.0)) / 2.0, 1e-6);
}

}  // namespace

namespace testing {

template <>
struct ContractTraits<HermiteCore> {
    static HermiteCore make() { return HermiteCore(); }
    static Status fit(HermiteCore& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, -1.0, 3.0, 0.5}, {0.0, 2.0, -1.0, 0.25});
        return core.fit({3.0, -1.0, 0.5}, {2.0, 0.0, 7.0}, {1.0, 1.0, -3.0});
    }
    static Status fit_invalid(HermiteCore& core) { return core.fit({1.0, 0.0}, {5.0, 6.0}, {1.0}); }
    static std::vector<double> queries() { return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.0, -1.0, 0.25}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y, dy) first.";
    static constexpr bool lengths_checked_first = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Hermite, CoreContract, HermiteCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Hermite, CalculusContract, HermiteCore);

}  // namespace testing
}  // namespace ondrivo
