/*
 * Tests a least-squares polynomial fit core against reference formulas that round once per line,
 * so its coefficients, R², values, derivatives and integrals must match bit for bit. The helpers
 * make and fitted build a core and report a failed status without stopping the test.
 * expected_coefficients forms the normal equations from power sums and hands them to the dense
 * reference solver. horner and expected_r_squared recompute values and R² from those coefficients.
 * The tests cover creation, refused input that must leave earlier state intact, small exact fits,
 * non-finite data, random data, unfitted refusals and calculus. The file ends by feeding the
 * shared contract suites through ContractTraits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/least_squares_core.hpp"
#include "tests/core_support.hpp"
#include "tests/dense_reference.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;

using testing::eval;
using testing::eval_many;
// Used to check that non-finite inputs flow through to the results instead of making fit fail.
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
// Probes a degree at the top of the size_t range, where degree + 1 cannot be stored.
constexpr std::size_t max_size = std::numeric_limits<std::size_t>::max();

// EXPECT rather than ASSERT is used because gtest's ASSERT macros can only appear in functions
// returning void.
LeastSquaresCore make(std::size_t degree) {
    Result<LeastSquaresCore> r = LeastSquaresCore::create(degree);
    EXPECT_TRUE(r.ok());
    return std::move(r.value());
}

// Takes x and y by value so callers may pass temporaries, and moves them into fit; a failed status
// prints its message.
LeastSquaresCore fitted(std::size_t degree, Vec x, Vec y) {
    LeastSquaresCore core = make(degree);
    const Status status = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(status.ok()) << status.message();
    return core;
}

// Copies the coefficient view into a vector so whole sets can be compared with EXPECT_EQ.
Vec coefficients(const LeastSquaresCore& core) { return Vec(core.coefficients().begin(), core.coefficients().end()); }

double r_squared(const LeastSquaresCore& core) {
    const Result<double> r = core.r_squared();
    EXPECT_TRUE(r.ok()) << r.message();
    return r.value();
}

// ---- the formulas, one rounding per line ------------------------------------

// Power sums of the raw abscissae, the normal equations A[i][j] = S[i+j],
// and their solution by the plain elimination.
Vec expected_coefficients(const Vec& x, const Vec& y, std::size_t d) {
    // s[k] collects the sum of x^k for k up to 2d, and r[k] collects the sum of y·x^k for k up to
    // d.
    Vec s(2 * d + 1, 0.0);
    Vec r(d + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // p walks x^0, x^1, … for each point; for d = 1 and x = 2 the first loop adds 1 and 2 to s
        // and y and 2y to r, and the second loop adds 4 to s[2].
        double p = 1.0;
        for (std::size_t k = 0; k <= d; ++k) {
            s[k] = s[k] + p;
            const double yp = y[i] * p;
            r[k] = r[k] + yp;
            p = p * x[i];
        }
        for (std::size_t k = d + 1; k <= 2 * d; ++k) {
            s[k] = s[k] + p;
            p = p * x[i];
        }
    }
    // Entry [i][j] depends only on i + j, so each power sum is reused along its anti-diagonal.
    std::vector<Vec> a(d + 1, Vec(d + 1));
    for (std::size_t i = 0; i <= d; ++i) {
        for (std::size_t j = 0; j <= d; ++j) a[i][j] = s[i + j];
    }
    const testing::ReferenceSolution solution = testing::reference_solve(a, r);
    // Data in these tests has at least d + 1 distinct abscissae, so no pivot is expected to fail.
    EXPECT_FALSE(solution.singular_column.has_value());
    return solution.x;
}

// Horner's rule from v = 0.
double horner(const Vec& c, double q) {
    double v = 0.0;
    // Runs from the highest coefficient down; for c = {1, 2} at q = 3, v becomes 0·3 + 2 = 2 and
    // then 2·3 + 1 = 7.
    for (std::size_t k = c.size(); k > 0; --k) {
        const double vq = v * q;
        v = vq + c[k - 1];
    }
    return v;
}

double expected_r_squared(const Vec& x, const Vec& y, const Vec& c) {
    double sum = 0.0;
    for (double v : y) sum = sum + v;
    const double mean = sum / static_cast<double>(y.size());
    double ss_res = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double e = y[i] - horner(c, x[i]);
        const double e2 = e * e;
        ss_res = ss_res + e2;
    }
    double ss_tot = 0.0;
    for (double v : y) {
        const double t = v - mean;
        const double t2 = t * t;
        ss_tot = ss_tot + t2;
    }
    // Equal ordinates give ss_tot = 0, and R² is then 1 whatever the residual.
    if (ss_tot == 0.0) return 1.0;
    const double ratio = ss_res / ss_tot;
    return 1.0 - ratio;
}

// ---- creation and fit ---------------------------------------------------------

TEST(LeastSquaresCreate, AcceptsEveryDegreeAndStartsUnfitted) {
    // The degree is accepted at creation even at max_size, because it is only checked against the
    // data in fit.
    for (std::size_t degree : {std::size_t{0}, std::size_t{2}, std::size_t{1000}, max_size}) {
        const LeastSquaresCore core = make(degree);
        EXPECT_EQ(core.degree(), degree);
        EXPECT_FALSE(core.is_fitted());
        EXPECT_EQ(core.size(), 0u);
        EXPECT_TRUE(core.coefficients().empty());
    }
    // The generic create_core factory must give the same core as create.
    EXPECT_EQ(create_core<LeastSquaresCore>(std::size_t{3}).value().degree(), 3u);
}

// Each case runs on an unfitted core and, where the degree allows, on a core already fitted to x0
// and y0; a refused fit must keep the old coefficients, data, size and R².
TEST(LeastSquaresFit, RefusesBadDataWithItsTextAndChangesNothing) {
    struct Case {
        std::size_t degree;
        Vec x, y;
        std::string text;
    };
    const Case cases[] = {
        {1, {0, 1}, {1}, "x and y must have the same length (2 vs 1)"},
        {5, {}, {1}, "x and y must have the same length (0 vs 1)"},  // lengths before the degree
        {1, {}, {}, "x and y cannot be empty"},
        {0, {}, {}, "x and y cannot be empty"},
        {2, {0, 1}, {1, 2}, "Need at least 3 points for degree 2 polynomial"},
        {9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, Vec(9, 1.0), "Need at least 10 points for degree 9 polynomial"},
        // d + 1 is written as the true number, past the range of size_t.
        {max_size, {1, 2, 3}, {1, 2, 3},
         "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"},
        {1, {1, 1, 1}, {1, 2, 3}, "Singular matrix near pivot 1"},
    };
    // Four points allow any degree up to 3, which is why higher degrees skip the refitting half.
    const Vec x0 = {0, 1, 2, 3};
    const Vec y0 = {1, 3, 5, 8};
    for (const Case& c : cases) {
        LeastSquaresCore unfitted = make(c.degree);
        EXPECT_EQ(unfitted.fit(c.x, c.y).message(), c.text);
        EXPECT_FALSE(unfitted.is_fitted());
        EXPECT_EQ(unfitted.size(), 0u);

        if (c.degree > 3) continue;
        LeastSquaresCore core = fitted(c.degree, x0, y0);
        const Vec before = coefficients(core);
        const double r2 = r_squared(core);
        EXPECT_EQ(core.fit(c.x, c.y).message(), c.text);
        EXPECT_TRUE(core.is_fitted());
        EXPECT_EQ(coefficients(core), before);
        EXPECT_EQ(core.size(), 4u);
        EXPECT_EQ(Vec(core.x_values().begin(), core.x_values().end()), x0);
        EXPECT_SAME_BITS(r2, r_squared(core));
    }
}

TEST(LeastSquaresFit, StraightLineThroughExactData) {
    const LeastSquaresCore core = fitted(1, {0, 1, 2, 3}, {1, 3, 5, 7});
    // Normal equations [[4, 6], [6, 14]] c = [16, 34].
    EXPECT_EQ(coefficients(core), expected_coefficients({0, 1, 2, 3}, {1, 3, 5, 7}, 1));
    // Solving 4c0 + 6c1 = 16 and 6c0 + 14c1 = 34 gives c1 = 2 and c0 = 1.
    EXPECT_NEAR(core.coefficients()[0], 1.0, 1e-12);
    EXPECT_NEAR(core.coefficients()[1], 2.0, 1e-12);
    EXPECT_NEAR(r_squared(core), 1.0, 1e-12);
    EXPECT_EQ(core.size(), 4u);
    ASSERT_TRUE(core.coefficients_checked().ok());
    // Equal data pointers show that the checked accessor returns the stored coefficients, not a
    // copy.
    EXPECT_EQ(core.coefficients_checked().value().data(), core.coefficients().data());
}

TEST(LeastSquaresFit, DegreeZeroIsTheMean) {
    const Vec y = {1.5, -2.0, 4.25, 0.5, 3.0};
    const LeastSquaresCore core = fitted(0, {3, 1, 4, 1, 5}, y);
    // The mean is 7.25 / 5 = 1.45; R² is 0 because a constant equal to the mean leaves ss_res
    // equal to ss_tot.
    EXPECT_NEAR(core.coefficients()[0], (1.5 - 2.0 + 4.25 + 0.5 + 3.0) / 5.0, 1e-15);
    EXPECT_NEAR(r_squared(core), 0.0, 1e-15);
    // All y equal, so ss_tot is 0 and the result must be exactly 1.
    EXPECT_EQ(r_squared(fitted(0, {1, 2, 3}, {2, 2, 2})), 1.0);
}

TEST(LeastSquaresFit, ThreePointsOfDegreeTwoAreInterpolated) {
    const Vec x = {2.0, -1.0, 0.5};
    const Vec y = {3.0, 0.25, -1.0};
    const LeastSquaresCore core = fitted(2, x, y);
    // Three distinct points fix a degree-2 polynomial, so the fit passes through each of them up
    // to rounding.
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(eval(core, x[i]), y[i], 1e-12);
    EXPECT_NEAR(r_squared(core), 1.0, 1e-12);
}

TEST(LeastSquaresFit, KeepsUnsortedAndRepeatedAbscissaeAsGiven) {
    // x = 1 and x = 3 each occur twice with different y; the stored data must keep this order and
    // these repeats, without sorting or merging.
    const Vec x = {3, 1, 1, 2, 3, 0};
    const Vec y = {2, 1, 1.5, 0, 2.5, 1};
    const LeastSquaresCore core = fitted(2, x, y);
    EXPECT_EQ(Vec(core.x_values().begin(), core.x_values().end()), x);
    EXPECT_EQ(Vec(core.y_values().begin(), core.y_values().end()), y);
    EXPECT_SAME_BITS_ALL(expected_coefficients(x, y, 2), coefficients(core));
}

// Equal ordinates give R² = 1 exactly, even where the fitted line misses them
// by rounding.
TEST(LeastSquaresRSquared, EqualOrdinatesGiveExactlyOne) {
    const Vec x = {0.1, 0.7, 1.3, 2.9, 3.3};
    const Vec y(5, 0.3);
    const LeastSquaresCore core = fitted(1, x, y);
    double ss_res = 0.0;
    // The residual is summed here to prove it is nonzero, so the exact 1 can only come from the
    // equal-ordinates rule.
    for (std::size_t i = 0; i < x.size(); ++i) ss_res += (y[i] - eval(core, x[i])) * (y[i] - eval(core, x[i]));
    ASSERT_GT(ss_res, 0.0);
    EXPECT_SAME_BITS(1.0, r_squared(core));
}

TEST(LeastSquaresRSquared, NonFiniteDataFlowWithoutFailure) {
    // A NaN ordinate spreads through the r sums into every coefficient and R², yet fit still
    // succeeds.
    const LeastSquaresCore with_nan_y = fitted(1, {0, 1, 2}, {1, nan, 3});
    EXPECT_TRUE(std::isnan(r_squared(with_nan_y)));
    EXPECT_TRUE(std::isnan(with_nan_y.coefficients()[0]));
    // A NaN abscissa spreads through the power sums, so any evaluation gives NaN.
    const LeastSquaresCore with_nan_x = fitted(1, {0, nan, 2}, {1, 2, 3});
    EXPECT_TRUE(std::isnan(eval(with_nan_x, 1.0)));
}

// ---- bit-exactness on random data -----------------------------------------------

TEST(LeastSquaresExact, CoefficientsRSquaredAndValuesFollowTheFormulas) {
    // A fixed seed makes the random data the same on every run.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> abscissa(-3.0, 4.0);
    std::uniform_real_distribution<double> ordinate(-10.0, 10.0);
    for (std::size_t degree = 0; degree <= 5; ++degree) {
        // Sizes run from the minimum d + 1 and one spare point up to a moderate count and 200.
        for (std::size_t n : {degree + 1, degree + 2, 3 * degree + 7, std::size_t{200}}) {
            Vec x(n), y(n);
            for (double& v : x) v = abscissa(rng);
            for (double& v : y) v = ordinate(rng);
            const LeastSquaresCore core = fitted(degree, x, y);
            const Vec c = expected_coefficients(x, y, degree);
            ASSERT_EQ(core.coefficients().size(), degree + 1);
            EXPECT_SAME_BITS_ALL(c, coefficients(core));
            EXPECT_SAME_BITS(expected_r_squared(x, y, c), r_squared(core));

            // Queries inside and far outside the data, one by one and in
            // batches that use every block size.
            Vec q(37);
            // Scaling by 100 sends most queries far outside [-3, 4]; ±1e6 and NaN are then forced
            // into the first slots.
            for (double& v : q) v = 100.0 * abscissa(rng);
            q[0] = 1e6;
            q[1] = -1e6;
            q[2] = nan;
            Vec expected;
            for (double v : q) expected.push_back(horner(c, v));
            Vec single;
            for (double v : q) single.push_back(eval(core, v));
            EXPECT_SAME_BITS_ALL(expected, single);
            Vec batch(q.size());
            ASSERT_TRUE(core.eval_many(q, batch).ok());
            EXPECT_SAME_BITS_ALL(expected, batch);
        }
    }
}

// ---- unfitted and batch checks --------------------------------------------------

TEST(LeastSquaresEval, UnfittedCoreRefusesEverythingButItsDegree) {
    const LeastSquaresCore core = make(3);
    EXPECT_EQ(core.eval(0.5).message(), not_fitted);
    EXPECT_EQ(core.r_squared().message(), not_fitted);
    EXPECT_EQ(core.coefficients_checked().message(), not_fitted);
    Vec out(4, 7.0);
    // The output holds 4 slots for 5 queries, yet not-fitted is reported first and out stays
    // untouched.
    EXPECT_EQ(core.eval_many(Vec{1, 2, 3, 4, 5}, out).message(), not_fitted);  // before the lengths
    EXPECT_EQ(out, Vec(4, 7.0));
    EXPECT_EQ(core.degree(), 3u);
}


// ---- calculus -----------------------------------------------------------------

TEST(LeastSquaresDerivative, IsHornerOverTheDerivedCoefficientsBitForBit) {
    // Seven points fit degree 4, giving five coefficients that derivatives up to order 4 reduce.
    const LeastSquaresCore core = fitted(4, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.5}, {1.0, -1.0, 3.0, 0.5, 2.0, 4.0, -2.0});
    const Vec c = coefficients(core);
    for (std::size_t order = 1; order <= 4; ++order) {
        // e_j = c_{j+order} * (k (k-1) ... (k-order+1)), k = j + order.
        Vec e;
        // For order 2 and k = 4 the falling product is 4·3 = 12, so e[2] = 12·c[4].
        for (std::size_t k = order; k < c.size(); ++k) {
            double falling = static_cast<double>(k);
            for (std::size_t i = 1; i < order; ++i) falling = falling * static_cast<double>(k - i);
            e.push_back(c[k] * falling);
        }
        for (double q : {-2.0, 0.0, 0.75, 3.0, 1e3}) {
            double v = 0.0;
            // The j-- > 0 form visits index 0 and then stops without the unsigned counter
            // wrapping.
            for (std::size_t j = e.size(); j-- > 0;) v = v * q + e[j];
            EXPECT_SAME_BITS(v, testing::derivative(core, q, order)) << "order " << order << " q=" << q;
        }
    }
    // Order 5 exceeds the degree 4, so the derivative is exactly 0 for finite q, while a NaN query
    // still gives NaN.
    for (double q : {-2.0, 0.0, 1e3}) EXPECT_SAME_BITS(0.0, testing::derivative(core, q, 5));
    EXPECT_TRUE(std::isnan(testing::derivative(core, nan, 5)));
    EXPECT_TRUE(std::isnan(testing::derivative(core, nan, 1)));
    for (double q : {0.3, 2.0, 5.5}) {
        // A central difference with step 1e-5 checks that the exact derivative is also near the
        // true slope.
        const double h = 1e-5;
        EXPECT_NEAR((eval(core, q + h) - eval(core, q - h)) / (2 * h), testing::derivative(core, q, 1), 1e-6);
    }
    // The antiderivative that is 0 at 0, Horner over c_k / (k + 1), times q.
    const auto g = [&c](double q) {
        double v = 0.0;
        // For k = 2, for example, the term used is c[2] / 3, the coefficient of x^3 in the
        // antiderivative.
        for (std::size_t k = c.size(); k-- > 0;) v = v * q + c[k] / static_cast<double>(k + 1);
        return v * q;
    };
    EXPECT_SAME_BITS(g(2.5) - g(-1.0), testing::integral(core, -1.0, 2.5));
    // Swapping the bounds must give exactly the negated integral.
    EXPECT_SAME_BITS(-(g(2.5) - g(-1.0)), testing::integral(core, 2.5, -1.0));
}

TEST(LeastSquaresDerivative, ExactForDataOfItsDegree) {
    // y = 2 - x + 0.5 x^2 + 0.25 x^3 sampled at 9 points, degree 3.
    const auto f = [](double v) { return ((0.25 * v + 0.5) * v - 1.0) * v + 2.0; };
    Vec x, y;
    // Steps of 0.5 are exact in binary, so the points are -2, -1.5, …, 2, nine in all.
    for (double v = -2.0; v <= 2.0; v += 0.5) {
        x.push_back(v);
        y.push_back(f(v));
    }
    const LeastSquaresCore core = fitted(3, x, y);
    for (double q : {-3.0, -1.25, 0.0, 0.6, 2.75}) {
        // f' = -1 + x + 0.75x², f'' = 1 + 1.5x and f''' = 1.5, each written in Horner form.
        EXPECT_NEAR((0.75 * q + 1.0) * q - 1.0, testing::derivative(core, q, 1), 1e-12) << q;
        EXPECT_NEAR(1.5 * q + 1.0, testing::derivative(core, q, 2), 1e-12) << q;
        EXPECT_NEAR(1.5, testing::derivative(core, q, 3), 1e-12) << q;
        // Antiderivative 2x - 0.5x² + x³/6 + 0.0625x⁴, so 0.5/3 is the cubic term.
        const auto g = [](double v) { return (((0.0625 * v + 0.5 / 3.0) * v - 0.5) * v + 2.0) * v; };
        EXPECT_NEAR(g(q) - g(-1.0), testing::integral(core, -1.0, q), 1e-12) << q;
    }
}

}  // namespace

namespace testing {

template <>
struct ContractTraits<LeastSquaresCore> {
    // Gives the shared contract suites a degree-2 core along with data and queries for it.
    static LeastSquaresCore make() { return LeastSquaresCore::create(2).value(); }
    static Status fit(LeastSquaresCore& core, int variant) {
        // Variant 0 has five unsorted points; variant 1 has four points with x = 0.5 repeated.
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0, 3.0}, {1.0, -1.0, 3.0, 0.5, 2.0});
        return core.fit({3.0, -1.0, 0.5, 0.5}, {2.0, 0.0, 7.0, 6.0});
    }
    // Two points for degree 2 fall short of the 3 required, so this fit is refused.
    static Status fit_invalid(LeastSquaresCore& core) { return core.fit({1.0, 0.0}, {5.0, 6.0}); }
    static std::vector<double> queries() {
        return {0.5, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.0, -1.0, 0.25, 1e3, -7.5, 2.0, 0.125, 6.5, -0.5, 3.0};
    }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    // False because an unfitted core reports not-fitted before any length mismatch, as the
    // eval_many check above shows.
    static constexpr bool lengths_checked_first = false;
    static constexpr std::size_t degree = 2;
};

// Runs the shared typed suites under the LeastSquares prefix with the traits above.
INSTANTIATE_TYPED_TEST_SUITE_P(LeastSquares, CoreContract, LeastSquaresCore);
INSTANTIATE_TYPED_TEST_SUITE_P(LeastSquares, CalculusContract, LeastSquaresCore);

}  // namespace testing
}  // namespace ondrivo
