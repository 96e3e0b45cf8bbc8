#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "core/newton_core.hpp"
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

NewtonCore fitted(Vec x, Vec y) { return testing::fitted_core<NewtonCore>(std::move(x), std::move(y)); }
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

Vec copy(std::span<const double> s) { return Vec(s.begin(), s.end()); }

// The divided-difference table written out in full, T[k][j] = f[x(k-j) .. xk]
// (at t[k * n + j]), one rounding per line; the coefficients are its diagonal.
Vec reference_coefficients(const Vec& x, const Vec& y) {
    const std::size_t n = x.size();
    Vec t(n * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) t[k * n] = y[k];
    for (std::size_t j = 1; j < n; ++j) {
        for (std::size_t k = j; k < n; ++k) {
            const double numerator = t[k * n + j - 1] - t[(k - 1) * n + j - 1];
            const double denominator = x[k] - x[k - j];
            t[k * n + j] = numerator / denominator;
        }
    }
    Vec c(n);
    for (std::size_t k = 0; k < n; ++k) c[k] = t[k * n + k];
    return c;
}

// ---- fit --------------------------------------------------------------------

TEST(NewtonFit, RefusesBadDataWithItsTextAndChangesNothing) {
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
        NewtonCore unfitted;
        EXPECT_EQ(unfitted.fit(c.x, c.y).message(), c.text);
        EXPECT_FALSE(unfitted.is_fitted());
        EXPECT_EQ(unfitted.size(), 0u);

        NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
        EXPECT_EQ(core.fit(c.x, c.y).message(), c.text);
        EXPECT_TRUE(core.is_fitted());
        EXPECT_EQ(copy(core.x_values()), (Vec{0, 1, 2}));
        EXPECT_EQ(copy(core.coefficients()), (Vec{1, 2, 1}));
    }
}

TEST(NewtonFit, KnownPolynomials) {
    // 1 + x + x^2: coefficients [1, 2, 1] in any order of evaluation.
    const NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_EQ(copy(core.coefficients()), (Vec{1, 2, 1}));
    EXPECT_EQ(core.size(), 3u);
    EXPECT_EQ(eval(core, 0.5), 1.75);
    EXPECT_EQ(eval(core, 3), 13.0);
    EXPECT_EQ(eval(core, -2), 3.0);
    EXPECT_EQ(eval_many(core, {3.0}), (Vec{13.0}));

    // The same points in another order: other coefficients, the same values.
    const NewtonCore other = fitted({2, 0, 1}, {7, 1, 3});
    EXPECT_EQ(copy(other.coefficients()), (Vec{7, 3, 1}));
    EXPECT_EQ(eval(other, 0.5), 1.75);
    EXPECT_EQ(eval(other, 3), 13.0);

    // One point: a constant, whatever the query.
    const NewtonCore single = fitted({4}, {-2.5});
    EXPECT_EQ(copy(single.coefficients()), (Vec{-2.5}));
    for (double q : {-inf, 0.0, 4.0, 1e300, inf, nan}) EXPECT_EQ(eval(single, q), -2.5) << q;
    EXPECT_EQ(eval_many(single, {nan, 1, 2}), (Vec{-2.5, -2.5, -2.5}));
}

TEST(NewtonFit, CoefficientsAccessRefusesAnUnfittedCore) {
    const NewtonCore unfitted;
    const Result<std::span<const double>> none = unfitted.coefficients_checked();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.message(), not_fitted);
    EXPECT_TRUE(unfitted.coefficients().empty());

    const NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
    const Result<std::span<const double>> some = core.coefficients_checked();
    ASSERT_TRUE(some.ok());
    EXPECT_EQ(copy(some.value()), (Vec{1, 2, 1}));
}

// Random nodes in random order: the coefficients are the diagonal of the full
// table, and every value the nested form, bit for bit.
TEST(NewtonFit, CoefficientsAndValuesAreBitExact) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-3.0, 5.0);
    for (std::size_t n : {1u, 2u, 3u, 4u, 7u, 16u, 33u}) {
        Vec x(n), y(n);
        for (double& v : x) v = u(rng);
        for (double& v : y) v = u(rng);
        const NewtonCore core = fitted(x, y);
        const Vec c = reference_coefficients(x, y);
        EXPECT_SAME_BITS_ALL(c, copy(core.coefficients()));
        EXPECT_EQ(copy(core.x_values()), x);

        Vec q(101);
        for (double& v : q) v = u(rng);
        q.insert(q.end(), x.begin(), x.end());
        Vec expected;
        for (double v : q) expected.push_back(testing::newton_nested_value(x, c, v));
        EXPECT_SAME_BITS_ALL(expected, eval_each(core, q));
        EXPECT_SAME_BITS_ALL(expected, eval_many(core, q));
    }
}

// A polynomial with integer coefficients on integer nodes has integer divided
// differences, and small dyadic queries keep every step exact: the
// interpolant reproduces the polynomial exactly, inside and outside the
// nodes, whatever their order.
TEST(NewtonFit, ReproducesPolynomialsOfItsDegreeExactly) {
    std::mt19937_64 rng(12);
    std::uniform_int_distribution<int> coefficient(-3, 3);
    for (std::size_t n = 1; n <= 7; ++n) {
        Vec a(n);  // monomial coefficients of a polynomial of degree n - 1
        for (double& v : a) v = coefficient(rng);
        const auto p = [&a](double t) {
            double s = 0.0;
            for (std::size_t k = a.size(); k-- > 0;) s = s * t + a[k];
            return s;
        };
        Vec x(n);
        std::iota(x.begin(), x.end(), -3.0);
        std::shuffle(x.begin(), x.end(), rng);
        Vec y;
        for (double v : x) y.push_back(p(v));
        const NewtonCore core = fitted(x, y);
        for (double c : core.coefficients()) EXPECT_EQ(c, std::round(c));
        Vec q;
        for (int k = -8; k <= 8; ++k) q.push_back(0.5 * k);
        Vec expected;
        for (double v : q) expected.push_back(p(v));
        EXPECT_EQ(eval_each(core, q), expected) << "n=" << n;
        EXPECT_EQ(eval_many(core, q), expected) << "n=" << n;
    }
}

// ---- evaluation ---------------------------------------------------------------

TEST(NewtonEval, UnfittedCoreRefusesEveryEvaluation) {
    const NewtonCore core;
    EXPECT_EQ(core.eval(0.5).message(), not_fitted);
    Vec out(4, 7.0);
    EXPECT_EQ(core.eval_many(Vec{1, 2, 3, 4, 5}, out).message(), not_fitted);  // before the lengths
    EXPECT_EQ(out, Vec(4, 7.0));
}

TEST(NewtonEval, RepeatedNodesGiveNonFiniteValuesWithoutError) {
    const NewtonCore core = fitted({0, 0}, {1, 2});
    EXPECT_EQ(core.coefficients()[0], 1.0);
    EXPECT_EQ(core.coefficients()[1], inf);
    EXPECT_TRUE(std::isnan(eval(core, 0.0)));  // inf * 0
    const Vec q = {0.0, 0.5, -1.0, 3.0, nan};
    for (double v : eval_many(core, q)) EXPECT_FALSE(std::isfinite(v));
    EXPECT_SAME_BITS_ALL(eval_each(core, q), eval_many(core, q));
}

TEST(NewtonEval, NonFiniteDataStaysInBoundsAndBatchesAgree) {
    const Vec data[][2] = {
        {{0, nan, 2, 3}, {1, 2, 3, 4}},
        {{0, 1, 2, 3}, {1, inf, 3, 4}},
        {{-inf, 0, inf}, {1, 2, 3}},
        {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
    };
    Vec q = {-inf, -1, 0, 0.5, 1, 2, 3, inf, nan};
    for (const auto& d : data) {
        const NewtonCore core = fitted(d[0], d[1]);
        EXPECT_EQ(core.coefficients().size(), d[0].size());
        EXPECT_SAME_BITS_ALL(eval_each(core, q), eval_many(core, q));
    }
}

// Batches of every length up to 40 and one long one, so that the blocks of
// eight split them every way; queries in place of their results as well.
TEST(NewtonEval, EvalManyEqualsEvalOnRandomBatches) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    Vec x(9), y(9);
    for (double& v : x) v = u(rng);
    for (double& v : y) v = u(rng);
    const NewtonCore core = fitted(x, y);
    Vec q(1001);
    for (double& v : q) v = 3.0 * u(rng);
    std::copy(x.begin(), x.end(), q.begin() + 17);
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
}

// ---- derivatives and integrals -----------------------------------------------

// Random nodes in random order, at every vector level: every order follows
// the generalized Horner scheme written out with all its terms, bit for bit,
// singly and in batches; orders beyond the degree give 0.
TEST(NewtonCalculus, DerivativesFollowTheNestedSchemeBitForBit) {
    testing::at_each_simd_level([&](auto) {
        std::mt19937_64 rng(14);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        for (std::size_t n : {1u, 2u, 3u, 5u, 9u, 14u}) {
            Vec x(n), y(n);
            for (double& v : x) v = u(rng);
            for (double& v : y) v = u(rng);
            const NewtonCore core = fitted(x, y);
            const Vec c = reference_coefficients(x, y);
            Vec q(40);
            for (double& v : q) v = 1.5 * u(rng);
            q.insert(q.end(), x.begin(), x.end());
            q.insert(q.end(), {nan, inf, -inf, 0.0});
            for (std::size_t order = 1; order <= n + 1; ++order) {
                Vec expected;
                for (double v : q) {
                    expected.push_back(order < n ? testing::newton_nested_derivative(x, c, order, v) : 0.0);
                }
                EXPECT_SAME_BITS_ALL(expected, derivative_each(core, order, q)) << "n=" << n << " order " << order;
                EXPECT_SAME_BITS_ALL(expected, derivative_many(core, order, q)) << "n=" << n << " order " << order;
            }
        }
    });
}

// Data of a polynomial of the method's degree with integer coefficients on
// integer nodes: every derivative is exact at dyadic queries, inside and
// outside the nodes; the integrals agree to rounding.
TEST(NewtonCalculus, ExactForPolynomialsOfItsDegree) {
    std::mt19937_64 rng(15);
    for (std::size_t n = 1; n <= 7; ++n) {
        const testing::MonomialPolynomial p = testing::MonomialPolynomial::random(n, rng);
        Vec x(n);
        std::iota(x.begin(), x.end(), -3.0);
        std::shuffle(x.begin(), x.end(), rng);
        Vec y;
        for (double v : x) y.push_back(p(v));
        const NewtonCore core = fitted(x, y);
        Vec q;
        for (int k = -8; k <= 8; ++k) q.push_back(0.5 * k);
        for (std::size_t order = 1; order <= n; ++order) {
            Vec expected;
            for (double v : q) expected.push_back(p.derivative(v, order));
            EXPECT_EQ(derivative_each(core, order, q), expected) << "n=" << n << " order " << order;
            EXPECT_EQ(derivative_many(core, order, q), expected) << "n=" << n << " order " << order;
        }
        for (const auto& [a, b] : {std::pair{-4.0, 3.5}, {0.5, 1.25}, {2.0, -3.0}, {-1e3, 1e3}}) {
            EXPECT_NEAR(integral(core, a, b), p.integral(a, b), 1e-14 * p.integral_scale(a, b)) << "n=" << n;
        }
    }
}

// Smooth data: the first and second derivatives against central differences
// of the values, the third against those of the second derivative.
TEST(NewtonCalculus, AgreesWithFiniteDifferences) {
    Vec x, y;
    for (int k = 0; k < 9; ++k) {
        x.push_back(std::cos(std::numbers::pi * (k + 0.5) / 9.0));
        y.push_back(std::exp(x.back()) * std::sin(3.0 * x.back()));
    }
    const NewtonCore core = fitted(x, y);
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

// At every vector level, batches of every length, sorted and not, equal the
// single queries: orders 1 to 3 (one query per lane) and above (eight side by
// side), up to the degree and beyond it.
TEST(NewtonCalculus, BatchesOfEveryLengthEqualSingles) {
    testing::at_each_simd_level([&](auto) {
        std::mt19937_64 rng(16);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        Vec x(11), y(11);
        for (double& v : x) v = u(rng);
        for (double& v : y) v = u(rng);
        const NewtonCore core = fitted(x, y);
        Vec q(1001);
        for (double& v : q) v = 1.5 * u(rng);
        std::copy(x.begin(), x.end(), q.begin() + 5);
        q[40] = nan;
        for (std::size_t order : {0u, 1u, 2u, 5u, 10u, 11u}) testing::expect_batches_equal_singles(core, order, q);
    });
}

// A cubic on 1100 integer nodes in random order: its divided differences
// are exact (1 from the fourth on, 0 beyond), and so is every derivative at
// dyadic queries, also of the orders from 1024 on, which keep their terms
// on the heap, one query at a time.
TEST(NewtonCalculus, OrdersBeyondTheStackKeepTheirTerms) {
    const std::size_t n = 1100;
    Vec x(n), y;
    std::iota(x.begin(), x.end(), -550.0);
    std::mt19937_64 rng(17);
    std::shuffle(x.begin(), x.end(), rng);
    for (double v : x) y.push_back(v * v * v - 2.0 * v);
    const NewtonCore core = fitted(x, y);
    const Vec q = {0.0, 0.5, -3.25, 17.0, -549.5, 600.0, 2.75, 1.5, -0.25};
    const auto expected = [&q](auto f) {
        Vec values;
        for (double v : q) values.push_back(f(v));
        return values;
    };
    for (std::size_t order : {1u, 2u, 3u, 4u, 100u, 1023u, 1024u, 1030u, 1098u, 1099u, 1100u}) {
        const Vec each = derivative_each(core, order, q);
        EXPECT_SAME_BITS_ALL(each, derivative_many(core, order, q)) << order;
        const Vec exact = order == 1   ? expected([](double t) { return 3.0 * t * t - 2.0; })
                          : order == 2 ? expected([](double t) { return 6.0 * t; })
                          : order == 3 ? Vec(q.size(), 6.0)
                                       : Vec(q.size(), 0.0);
        EXPECT_EQ(each, exact) << order;
    }
}

}  // namespace

namespace testing {

template <>
struct ContractTraits<NewtonCore> {
    static NewtonCore make() { return NewtonCore(); }
    static Status fit(NewtonCore& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, -1.0, 3.0, 0.5});
        return core.fit({3.0, -1.0, 0.5}, {2.0, 0.0, 7.0});
    }
    static Status fit_invalid(NewtonCore& core) { return core.fit({1.0, 0.0, 1.0}, {5.0, 6.0}); }
    static std::vector<double> queries() { return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.0, -1.0, 0.25}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Newton, CoreContract, NewtonCore);
INSTANTIATE_TYPED_TEST_SUITE_P(Newton, CalculusContract, NewtonCore);

}  // namespace testing
}  // namespace ondrivo
