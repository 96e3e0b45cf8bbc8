// The least-squares family's own checks: its fit leaves the lengths to the
// core, so the core's texts with counts reach the caller; and its values,
// against the normal equations written out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"
#include "tests/dense_reference.hpp"

namespace {

using Vec = std::vector<double>;
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

// A handle that is destroyed with the test.
struct LeastSquares {
    void* handle;
    explicit LeastSquares(size_t degree) : handle(ondrivo_least_squares_create(degree)) {
        EXPECT_NE(handle, nullptr);
    }
    ~LeastSquares() { ondrivo_least_squares_destroy(handle); }
    LeastSquares(const LeastSquares&) = delete;
    LeastSquares& operator=(const LeastSquares&) = delete;
    int fit(const Vec& x, const Vec& y) {
        return ondrivo_least_squares_fit(handle, x.data(), x.size(), y.data(), y.size());
    }
    // The status of eval, and its value on success.
    std::pair<int, double> eval(double q) {
        double out = -12345.0;
        const int rc = ondrivo_least_squares_eval(handle, q, &out);
        return {rc, rc == 0 ? out : 0.0};
    }
};

TEST(LeastSquaresCreate, AcceptsEveryDegreeAndClearsTheText) {
    for (size_t degree : {size_t{0}, size_t{2}, size_t{1000}, SIZE_MAX}) {
        ASSERT_EQ(ondrivo_least_squares_eval(nullptr, 0.0, nullptr), -1);
        void* handle = ondrivo_least_squares_create(degree);
        EXPECT_NE(handle, nullptr) << degree;
        EXPECT_EQ(last_error(), "");
        ondrivo_least_squares_destroy(handle);
    }
    ondrivo_least_squares_destroy(nullptr);
}

// Handle, pointers, then the core: lengths with their counts, no points, too
// few points for the degree, a singular normal matrix.
TEST(LeastSquaresFit, ChecksInOrderWithTheCoresTextsAndChangesNothing) {
    const double x[] = {0, 1, 2, 3};
    const double ones[] = {1, 1, 1};
    const size_t huge = SIZE_MAX / 2;  // no array is that long; the copy fails before any read
    struct Case {
        size_t degree;
        bool null_handle;
        const double* x;
        size_t x_len;
        const double* y;
        size_t y_len;
        const char* text;
    };
    const Case cases[] = {
        {2, true, nullptr, 3, nullptr, 2, "least squares handle is null"},
        {2, false, nullptr, 3, x, 3, "pointer is null"},
        {2, false, x, 3, nullptr, 3, "pointer is null"},
        {2, false, nullptr, 0, nullptr, 0, "pointer is null"},
        {2, false, x, 3, x, 2, "x and y must have the same length (3 vs 2)"},
        {0, false, x, 0, x, 1, "x and y must have the same length (0 vs 1)"},
        {0, false, x, 0, x, 0, "x and y cannot be empty"},
        {2, false, x, 2, x, 2, "Need at least 3 points for degree 2 polynomial"},
        {SIZE_MAX, false, x, 4, x, 4,
         "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"},
        {1, false, ones, 3, x, 3, "Singular matrix near pivot 1"},
        {1, false, x, huge, x, huge, "out of memory"},
    };
    for (const Case& c : cases) {
        LeastSquares ls(c.degree);
        void* handle = c.null_handle ? nullptr : ls.handle;
        EXPECT_EQ(ondrivo_least_squares_fit(handle, c.x, c.x_len, c.y, c.y_len), -1);
        EXPECT_EQ(last_error(), c.text);
        EXPECT_EQ(ls.eval(0.5).first, -1);
        EXPECT_EQ(last_error(), not_fitted);
    }

    // A failed fit keeps the earlier one.
    LeastSquares ls(1);
    ASSERT_EQ(ls.fit({0, 1, 2, 3}, {1, 3, 5, 7}), 0);
    const auto before = ls.eval(1.5);
    ASSERT_EQ(ls.fit({1, 1, 1}, {0, 1, 2}), -1);
    EXPECT_EQ(last_error(), "Singular matrix near pivot 1");
    EXPECT_EQ(ls.eval(1.5), before);
    EXPECT_NEAR(before.second, 4.0, 1e-12);
}

// The coefficients of the normal equations, from the power sums of the raw
// abscissae, solved by the plain elimination.
Vec expected_coefficients(size_t d, const Vec& x, const Vec& y) {
    Vec sums(2 * d + 1, 0.0), rhs(d + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        double p = 1.0;
        for (size_t k = 0; k <= 2 * d; ++k) {
            sums[k] = sums[k] + p;
            if (k <= d) {
                const double term = y[i] * p;
                rhs[k] = rhs[k] + term;
            }
            p = p * x[i];
        }
    }
    std::vector<Vec> a(d + 1, Vec(d + 1));
    for (size_t i = 0; i <= d; ++i) {
        for (size_t j = 0; j <= d; ++j) a[i][j] = sums[i + j];
    }
    const auto solution = ondrivo::testing::reference_solve(a, rhs);
    EXPECT_FALSE(solution.singular_column.has_value());
    return solution.x;
}

double horner(const Vec& c, double q) {
    double v = 0.0;
    for (size_t k = c.size(); k-- > 0;) {
        const double product = v * q;
        v = product + c[k];
    }
    return v;
}

// Unsorted abscissae with a repeated one, taken as given; the caller's arrays
// are neither changed nor kept.
TEST(LeastSquaresValues, FollowTheNormalEquationsBitForBit) {
    const Vec x_given = {3.5, -1.0, 0.25, 2.0, 2.0, 7.0, -4.5, 1.0};
    const Vec y_given = {2.0, -0.5, 1.0, 3.0, 2.5, -6.0, 8.0, 0.0};
    const Vec q = {-10.0, -4.5, 0.0, 0.3, 1.0, 2.0, 6.9, 100.0, -0.0};
    for (size_t d : {0u, 1u, 2u, 3u}) {
        LeastSquares ls(d);
        Vec x = x_given, y = y_given;
        ASSERT_EQ(ls.fit(x, y), 0);
        EXPECT_EQ(last_error(), "");
        EXPECT_EQ(x, x_given);
        x.assign(x.size(), 0.0);
        y.assign(y.size(), 0.0);

        const Vec c = expected_coefficients(d, x_given, y_given);
        Vec many(q.size(), 7.0);
        ASSERT_EQ(ondrivo_least_squares_eval_many(ls.handle, q.data(), q.size(), many.data()), 0);
        for (size_t i = 0; i < q.size(); ++i) {
            const double expected = horner(c, q[i]);
            EXPECT_EQ(ls.eval(q[i]), std::make_pair(0, expected)) << "degree " << d << " at " << q[i];
            EXPECT_EQ(many[i], expected) << "degree " << d << " at " << q[i];
        }
    }
}

}  // namespace
