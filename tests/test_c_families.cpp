// The checks that families share, in their order and with their texts, run
// over a table of the families. A family's own checks are tested beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_family_table.hpp"
#include "tests/c_support.hpp"

namespace {

using Fit = int (*)(void*, const double*, size_t, const double*, size_t);

// A family whose eval and eval_many check the handle, then the pointers,
// then (for a non-empty batch) the fitted flag; and whose fit(x, y) checks
// the handle, the pointers, the lengths and the minimum count in that order.
struct Family {
    // Becomes the suffix of each test's name through the name generator of
    // INSTANTIATE_TEST_SUITE_P, so it must stay a plain identifier and be unique in the table.
    const char* name;
    // Families whose create takes arguments are given a capture-less lambda with fixed arguments,
    // which converts to this plain function pointer.
    void* (*create)();
    void (*destroy)(void*);
    Fit fit;  // null for a family whose fit takes other arguments
    int (*eval)(void*, double, double*);
    int (*eval_many)(void*, const double*, size_t, double*);
    int (*derivative)(void*, unsigned int, double, double*);
    int (*derivative_many)(void*, unsigned int, const double*, size_t, double*);
    int (*integrate)(void*, double, double, double*);
    // The text last_error must show after a call with a null handle; it differs by family, e.g.
    // "least squares" has a space where the others have the family's name.
    const char* null_handle;
    // The text expected from eval, derivative and integrate on a handle that was never fitted;
    // only hermite's differs, naming fit(x, y, dy).
    const char* not_fitted;
    // Zero where fit is null; FitChecksInOrder skips those rows before min_points - 1 is formed,
    // so the subtraction never wraps.
    size_t min_points;    // the fewest points fit(x, y) takes
    const char* too_few;  // its text for fewer
    // Whether the core's fit refuses repeated abscissae; the global
    // polynomials take them and give non-finite values.
    bool refuses_repeated = true;
};

// Shared by every row but hermite, and by the interface tests' own not-fitted text.
constexpr const char* fit_xy_first = "Interpolator not fitted. Call fit(x, y) first.";

// Each row becomes one instance of every Families test, in this order. The rows with a null fit
// are least_squares, rbf and hermite; lagrange and newton set refuses_repeated to false.
const Family families[] = {
    {"linear", ondrivo_linear_create, ondrivo_linear_destroy, ondrivo_linear_fit, ondrivo_linear_eval,
     ondrivo_linear_eval_many, ondrivo_linear_derivative, ondrivo_linear_derivative_many, ondrivo_linear_integrate,
     "linear handle is null", fit_xy_first, 1, "x and y cannot be empty"},
    {"quadratic", ondrivo_quadratic_create, ondrivo_quadratic_destroy, ondrivo_quadratic_fit, ondrivo_quadratic_eval,
     ondrivo_quadratic_eval_many, ondrivo_quadratic_derivative, ondrivo_quadratic_derivative_many,
     ondrivo_quadratic_integrate, "quadratic handle is null", fit_xy_first, 3,
     "Quadratic interpolation requires at least 3 data points"},
    {"cubic_spline", ondrivo_cubic_spline_create, ondrivo_cubic_spline_destroy, ondrivo_cubic_spline_fit,
     ondrivo_cubic_spline_eval, ondrivo_cubic_spline_eval_many, ondrivo_cubic_spline_derivative,
     ondrivo_cubic_spline_derivative_many, ondrivo_cubic_spline_integrate, "cubic_spline handle is null",
     fit_xy_first, 2, "Cubic spline interpolation requires at least 2 data points"},
    {"step", [] { return ondrivo_step_create(0); }, ondrivo_step_destroy, ondrivo_step_fit, ondrivo_step_eval,
     ondrivo_step_eval_many, ondrivo_step_derivative, ondrivo_step_derivative_many, ondrivo_step_integrate,
     "step handle is null", fit_xy_first, 1, "x and y cannot be empty"},
    {"pchip", ondrivo_pchip_create, ondrivo_pchip_destroy, ondrivo_pchip_fit, ondrivo_pchip_eval,
     ondrivo_pchip_eval_many, ondrivo_pchip_derivative, ondrivo_pchip_derivative_many, ondrivo_pchip_integrate,
     "pchip handle is null", fit_xy_first, 2, "PCHIP interpolation requires at least 2 data points"},
    {"akima", [] { return ondrivo_akima_create(0); }, ondrivo_akima_destroy, ondrivo_akima_fit, ondrivo_akima_eval,
     ondrivo_akima_eval_many, ondrivo_akima_derivative, ondrivo_akima_derivative_many, ondrivo_akima_integrate,
     "akima handle is null", fit_xy_first, 2, "Akima interpolation requires at least 2 data points"},
    {"steffen", ondrivo_steffen_create, ondrivo_steffen_destroy, ondrivo_steffen_fit, ondrivo_steffen_eval,
     ondrivo_steffen_eval_many, ondrivo_steffen_derivative, ondrivo_steffen_derivative_many,
     ondrivo_steffen_integrate, "steffen handle is null", fit_xy_first, 2,
     "Steffen interpolation requires at least 2 data points"},
    {"least_squares", [] { return ondrivo_least_squares_create(2); }, ondrivo_least_squares_destroy, nullptr,
     ondrivo_least_squares_eval, ondrivo_least_squares_eval_many, ondrivo_least_squares_derivative,
     ondrivo_least_squares_derivative_many, ondrivo_least_squares_integrate, "least squares handle is null",
     fit_xy_first, 0, nullptr},
    {"rbf", [] { return ondrivo_rbf_create(0, 1.0); }, ondrivo_rbf_destroy, nullptr, ondrivo_rbf_eval,
     ondrivo_rbf_eval_many, ondrivo_rbf_derivative, ondrivo_rbf_derivative_many, ondrivo_rbf_integrate,
     "rbf handle is null", fit_xy_first, 0, nullptr},
    {"hermite", ondrivo_hermite_create, ondrivo_hermite_destroy, nullptr, ondrivo_hermite_eval,
     ondrivo_hermite_eval_many, ondrivo_hermite_derivative, ondrivo_hermite_derivative_many,
     ondrivo_hermite_integrate, "hermite handle is null", "Interpolator not fitted. Call fit(x, y, dy) first.", 0,
     nullptr},
    {"lagrange", ondrivo_lagrange_create, ondrivo_lagrange_destroy, ondrivo_lagrange_fit, ondrivo_lagrange_eval,
     ondrivo_lagrange_eval_many, ondrivo_lagrange_derivative, ondrivo_lagrange_derivative_many,
     ondrivo_lagrange_integrate, "lagrange handle is null", fit_xy_first, 1, "x and y cannot be empty", false},
    {"newton", ondrivo_newton_create, ondrivo_newton_destroy, ondrivo_newton_fit, ondrivo_newton_eval,
     ondrivo_newton_eval_many, ondrivo_newton_derivative, ondrivo_newton_derivative_many, ondrivo_newton_integrate,
     "newton handle is null", fit_xy_first, 1, "x and y cannot be empty", false},
};

// Each TEST_P below runs once per row of families, reading it through GetParam.
class Families : public ::testing::TestWithParam<Family> {};

// A handle that is destroyed with the test.
struct Handle {
    // A reference to the row is enough: the table has static storage and outlives every Handle.
    const Family& f;
    void* handle;
    // EXPECT rather than ASSERT, so a null from create is recorded as a failure but does not end
    // the test.
    explicit Handle(const Family& family) : f(family), handle(family.create()) { EXPECT_NE(handle, nullptr); }
    ~Handle() { f.destroy(handle); }
    // Copying is deleted so each handle is destroyed exactly once, by the one Handle that created
    // it.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// The handle is checked before the out pointer: the first call has both null yet gives the
// null-handle text. Only after both pass does the fitted flag fail, and a failed call leaves out
// at 42.
TEST_P(Families, EvalChecksInOrderAndWritesOnlyOnSuccess) {
    const Family& f = GetParam();
    Handle h(f);
    double out = 42;
    EXPECT_EQ(f.eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), f.null_handle);
    EXPECT_EQ(f.eval(h.handle, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(f.eval(h.handle, 0.5, &out), -1);
    EXPECT_EQ(last_error(), f.not_fitted);
    EXPECT_EQ(out, 42);
}

// Pointer checks come before the length: null x or out fails for an empty batch too, while an
// empty batch with both pointers set succeeds even unfitted.
TEST_P(Families, EvalManyChecksInOrderAndAnEmptyBatchSucceedsUnfitted) {
    const Family& f = GetParam();
    Handle h(f);
    const double q[] = {-1, 0.5, 3};
    double out[3] = {7, 7, 7};
    EXPECT_EQ(f.eval_many(nullptr, q, 3, out), -1);
    EXPECT_EQ(last_error(), f.null_handle);
    for (size_t n : {0u, 3u}) {
        EXPECT_EQ(f.eval_many(h.handle, nullptr, n, out), -1);
        EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
        EXPECT_EQ(f.eval_many(h.handle, q, n, nullptr), -1);
        EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    }
    // Success with n = 0 clears last_error although nothing was ever fitted.
    EXPECT_EQ(f.eval_many(h.handle, q, 0, out), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_EQ(f.eval_many(h.handle, q, 3, out), -1);
    EXPECT_EQ(last_error(), f.not_fitted);
    // The failed non-empty batch wrote nothing, so the first slot keeps its 7.
    EXPECT_EQ(out[0], 7);
}

// Derivatives and integrals check as eval and eval_many do.
TEST_P(Families, DerivativeAndIntegrateCheckAsEvalDoes) {
    const Family& f = GetParam();
    Handle h(f);
    double out = 42;
    // A null handle with a null out gives the handle's text, as in eval.
    EXPECT_EQ(f.derivative(nullptr, 1, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), f.null_handle);
    EXPECT_EQ(f.integrate(nullptr, 0.0, 1.0, nullptr), -1);
    EXPECT_EQ(last_error(), f.null_handle);
    EXPECT_EQ(f.derivative(h.handle, 1, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(f.integrate(h.handle, 0.0, 1.0, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    // Orders 0, 1 and 7 all reach the fitted check and give the not-fitted text, so no order is
    // refused ahead of it.
    for (unsigned int order : {0u, 1u, 7u}) {
        EXPECT_EQ(f.derivative(h.handle, order, 0.5, &out), -1);
        EXPECT_EQ(last_error(), f.not_fitted);
    }
    EXPECT_EQ(f.integrate(h.handle, 0.0, 1.0, &out), -1);
    EXPECT_EQ(last_error(), f.not_fitted);
    // An empty interval (a equal to b) is not answered with 0 before the fitted check.
    EXPECT_EQ(f.integrate(h.handle, 1.0, 1.0, &out), -1);
    EXPECT_EQ(last_error(), f.not_fitted);
    EXPECT_EQ(out, 42);
}

TEST_P(Families, DerivativeManyChecksAsEvalManyDoes) {
    const Family& f = GetParam();
    Handle h(f);
    const double q[] = {-1, 0.5, 3};
    double out[3] = {7, 7, 7};
    EXPECT_EQ(f.derivative_many(nullptr, 1, q, 3, out), -1);
    EXPECT_EQ(last_error(), f.null_handle);
    for (size_t n : {0u, 3u}) {
        EXPECT_EQ(f.derivative_many(h.handle, 1, nullptr, n, out), -1);
        EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
        EXPECT_EQ(f.derivative_many(h.handle, 1, q, n, nullptr), -1);
        EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    }
    EXPECT_EQ(f.derivative_many(h.handle, 1, q, 0, out), 0);
    EXPECT_EQ(last_error(), "");
    // Order 2 on three queries; unfitted, out stays untouched.
    EXPECT_EQ(f.derivative_many(h.handle, 2, q, 3, out), -1);
    EXPECT_EQ(last_error(), f.not_fitted);
    EXPECT_EQ(out[0], 7);
}

TEST_P(Families, FitChecksInOrderAndAFailureKeepsTheHandle) {
    const Family& f = GetParam();
    // Rows with a null fit (least_squares, rbf, hermite) take other fit arguments and are skipped.
    if (f.fit == nullptr) GTEST_SKIP() << "fit takes other arguments";
    Handle h(f);
    const double x[] = {0, 1, 2, 3, 4, 5};
    const double y[] = {1, 0, 2, 1, 3, 2};
    struct Case {
        void* handle;
        const double* x;
        size_t x_len;
        const double* y;
        size_t y_len;
        std::string text;
    };
    // Listed in the order the checks run: the first case has every argument wrong yet expects the
    // handle's text, and x_len 0 with y_len 1 gives the length text, not too_few, so lengths come
    // before the minimum count. For linear, min_points - 1 is 0 again; for quadratic it is 2.
    const Case cases[] = {
        {nullptr, nullptr, 3, nullptr, 2, f.null_handle},
        {h.handle, nullptr, 3, y, 3, "x_ptr and y_ptr must be non-null"},
        {h.handle, x, 3, nullptr, 3, "x_ptr and y_ptr must be non-null"},
        {h.handle, x, 3, y, 2, "x and y must have the same length"},
        {h.handle, x, 0, y, 1, "x and y must have the same length"},
        {h.handle, x, 0, y, 0, f.too_few},
        {h.handle, x, f.min_points - 1, y, f.min_points - 1, f.too_few},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.fit(c.handle, c.x, c.x_len, c.y, c.y_len), -1);
        EXPECT_EQ(last_error(), c.text);
    }
    // After all those failures the handle is still unfitted.
    double out = 0;
    EXPECT_EQ(f.eval(h.handle, 0.5, &out), -1);
    EXPECT_EQ(last_error(), f.not_fitted);

    // The fewest points fit; the caller's arrays are neither changed nor kept.
    std::vector<double> xs(x, x + 6), ys(y, y + 6);
    ASSERT_EQ(f.fit(h.handle, xs.data(), 6, ys.data(), 6), 0);
    EXPECT_EQ(last_error(), "");
    // The caller's x is unchanged by a successful fit.
    EXPECT_EQ(xs, std::vector<double>(x, x + 6));
    double before = 0, after = 0;
    ASSERT_EQ(f.eval(h.handle, 2.5, &before), 0);
    // Six equal abscissae of 9.0 must fail, and eval at 2.5 must give exactly the earlier value: a
    // failed fit keeps the previous one.
    if (f.refuses_repeated) {
        xs.assign(6, 9.0);
        ASSERT_EQ(f.fit(h.handle, xs.data(), 6, ys.data(), 6), -1);  // repeated abscissae
        ASSERT_EQ(f.eval(h.handle, 2.5, &after), 0);
        EXPECT_EQ(before, after);
    }
    // Exactly min_points points succeed, taken straight from the constant arrays.
    ASSERT_EQ(f.fit(h.handle, x, f.min_points, y, f.min_points), 0);
}

// Names instances like C/Families.EvalChecksInOrderAndWritesOnlyOnSuccess/linear.
INSTANTIATE_TEST_SUITE_P(C, Families, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<Family>& param) { return std::string(param.param.name); });

// Fitted, every family (Chebyshev included): order 0 is eval's value, a
// batch gives each query's derivative bit for bit on every batch path (order
// 0 included: each query as eval takes it, where eval_many's sorted cursor
// may take the piece left of a knot), a reversed integral is the negative,
// an empty one 0, and integrals add up.
class FittedFamilies : public ::testing::TestWithParam<ondrivo_tests::Family> {};

// Compares bit patterns, so 0.0 and -0.0 differ and identical NaNs match, where == would say the
// opposite.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_P(FittedFamilies, DerivativesAndIntegralsAgreeWithTheirParts) {
    using namespace ondrivo_tests;
    const ondrivo_tests::Family& f = GetParam();
    void* handle = f.create();
    // This table's fit takes the good_x and good_y data in one call, unlike the raw C signature
    // above.
    ASSERT_EQ(f.fit(handle, good_x, good_y), 0);
    // Knots, points between them, beyond the data, and a batch long enough for
    // the vector blocks, first sorted (a batch of its own too) and then
    // shuffled.
    std::vector<double> q = {-0.75, 0.0, 0.5, 1.0, 2.0, 2.75, 3.5, 5.0, 5.5};
    // An ascending grid from -0.9 in steps of 0.0837, ending at -0.9 + 0.0837 * 79 = 5.7123, so it
    // starts and ends beyond the data.
    for (int i = 0; i < 80; ++i) q.push_back(-0.9 + 0.0837 * i);
    // Since 29 and 80 share no factor, (i * 29) % 80 visits each of 0..79 exactly once: the same
    // step grid, shuffled. i = 1 gives k = 29 and 3.4727; i = 3 gives k = 7 and 5.3141.
    for (int i = 0; i < 80; ++i) q.push_back(5.9 - 0.0837 * ((i * 29) % 80));
    // The first nine queries, sorted knots and points between, as a batch of their own for orders
    // 0 to 3.
    for (unsigned int order = 0; order <= 3; ++order) {
        // Pre-filled with -7 so a slot the batch left unwritten shows as a mismatch.
        std::vector<double> batch(9, -7.0);
        ASSERT_EQ(f.derivative_many(handle, order, q.data(), 9, batch.data()), 0) << f.name;
        for (size_t i = 0; i < 9; ++i) {
            double one = -7.0;
            ASSERT_EQ(f.derivative(handle, order, q[i], &one), 0) << f.name;
            EXPECT_TRUE(same_bits(one, batch[i])) << f.name << " order " << order << " at knot run " << q[i];
        }
    }
    // The whole 169-query batch (9 + 80 + 80), orders 0 to 5; at order 0 each single derivative
    // must also match eval bit for bit.
    for (unsigned int order = 0; order <= 5; ++order) {
        std::vector<double> batch(q.size(), -7.0);
        ASSERT_EQ(f.derivative_many(handle, order, q.data(), q.size(), batch.data()), 0) << f.name;
        EXPECT_EQ(last_error(), "");
        for (size_t i = 0; i < q.size(); ++i) {
            double one = -7.0;
            ASSERT_EQ(f.derivative(handle, order, q[i], &one), 0) << f.name;
            double value = -7.0;
            if (order == 0) {
                ASSERT_EQ(f.eval(handle, q[i], &value), 0);
                EXPECT_TRUE(same_bits(one, value)) << f.name << " at " << q[i];
            }
            EXPECT_TRUE(same_bits(one, batch[i])) << f.name << " order " << order << " at " << q[i] << ": " << one
                                                  << " alone, " << batch[i] << " in the batch";
        }
    }
    // empty starts at 1 so the check below proves integrate wrote 0.
    double forward = 0, backward = 0, left = 0, right = 0, empty = 1;
    ASSERT_EQ(f.integrate(handle, -0.5, 4.25, &forward), 0) << f.name;
    ASSERT_EQ(f.integrate(handle, 4.25, -0.5, &backward), 0);
    // Exact equality: reversing the bounds must give exactly the negative, not merely a close
    // value.
    EXPECT_EQ(backward, -forward) << f.name;
    ASSERT_EQ(f.integrate(handle, 2.5, 2.5, &empty), 0);
    EXPECT_EQ(empty, 0.0) << f.name;
    ASSERT_EQ(f.integrate(handle, -0.5, 1.5, &left), 0);
    ASSERT_EQ(f.integrate(handle, 1.5, 4.25, &right), 0);
    // Splitting at 1.5 must add up to the whole within 1e-13 times the summed magnitudes of the
    // two parts.
    EXPECT_NEAR(left + right, forward, 1e-13 * (std::fabs(left) + std::fabs(right))) << f.name;
    f.destroy(handle);
}

// Runs over the fitted-family table of ondrivo_tests, which includes Chebyshev, named by its rows.
INSTANTIATE_TEST_SUITE_P(C, FittedFamilies, ::testing::ValuesIn(ondrivo_tests::families),
                         [](const ::testing::TestParamInfo<ondrivo_tests::Family>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
