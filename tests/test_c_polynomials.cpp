// The global polynomial families through the C interface: the Hermite fit's
// own checks, the Lagrange updates, and values equal to the cores' own.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/hermite_core.hpp"
#include "core/lagrange_core.hpp"
#include "core/newton_core.hpp"
#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"

namespace {

// Hermite's not-fitted text names dy as well, so each family is checked against its own text.
constexpr const char* not_fitted_xy = "Interpolator not fitted. Call fit(x, y) first.";
constexpr const char* not_fitted_xy_dy = "Interpolator not fitted. Call fit(x, y, dy) first.";

// A handle of one family that is destroyed with the test.
template <void* (*create)(), void (*destroy)(void*)>
struct Owned {
    // The handle comes from the default member initializer, so it already exists when the
    // constructor body checks it; the destructor calls destroy on whatever create returned.
    void* handle = create();
    Owned() { EXPECT_NE(handle, nullptr); }
    ~Owned() { destroy(handle); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};
using Hermite = Owned<ondrivo_hermite_create, ondrivo_hermite_destroy>;
using Lagrange = Owned<ondrivo_lagrange_create, ondrivo_lagrange_destroy>;
using Newton = Owned<ondrivo_newton_create, ondrivo_newton_destroy>;

// The value at x; the call must succeed.
double value_at(int (*eval)(void*, double, double*), void* handle, double x) {
    // A failed call is reported without stopping the test, and 0 is returned in that case.
    double out = 0;
    EXPECT_EQ(eval(handle, x, &out), 0) << last_error();
    return out;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// ---- hermite fit --------------------------------------------------------------

TEST(HermiteFit, ChecksInOrderAndAFailureKeepsTheHandle) {
    Hermite h;
    const double x[] = {0, 1, 2}, y[] = {1, 2, 0}, dy[] = {0, 1, -1};
    struct Case {
        void* handle;
        const double* x;
        size_t x_len;
        const double* y;
        size_t y_len;
        const double* dy;
        size_t dy_len;
        const char* text;
    };
    // The rows fix the order of the checks: a null handle wins over bad pointers and lengths, any
    // null pointer wins over unequal lengths, and unequal lengths win over emptiness (0, 0, 1).
    const Case cases[] = {
        {nullptr, nullptr, 3, nullptr, 2, nullptr, 0, "hermite handle is null"},
        {h.handle, nullptr, 3, y, 2, dy, 0, "x_ptr, y_ptr, and dy_ptr must be non-null"},
        {h.handle, x, 3, nullptr, 2, dy, 0, "x_ptr, y_ptr, and dy_ptr must be non-null"},
        {h.handle, x, 3, y, 2, nullptr, 0, "x_ptr, y_ptr, and dy_ptr must be non-null"},
        {h.handle, x, 3, y, 2, dy, 3, "x, y, and dy must all have the same length"},
        {h.handle, x, 3, y, 3, dy, 2, "x, y, and dy must all have the same length"},
        {h.handle, x, 2, y, 3, dy, 3, "x, y, and dy must all have the same length"},
        {h.handle, x, 0, y, 0, dy, 1, "x, y, and dy must all have the same length"},
        {h.handle, x, 0, y, 0, dy, 0, "x, y, and dy cannot be empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ondrivo_hermite_fit(c.handle, c.x, c.x_len, c.y, c.y_len, c.dy, c.dy_len), -1);
        EXPECT_EQ(last_error(), c.text);
    }
    // The failed eval leaves out at 42, so nothing is written on error.
    double out = 42;
    EXPECT_EQ(ondrivo_hermite_eval(h.handle, 0.5, &out), -1);
    EXPECT_EQ(last_error(), not_fitted_xy_dy);
    EXPECT_EQ(out, 42);

    // One point: p(x) = 5 + 3 (x - 2). The caller's arrays are neither
    // changed nor kept.
    std::vector<double> x1 = {2}, y1 = {5}, dy1 = {3};
    // For p(x) = 5 + 3 (x - 2), p(4) = 5 + 6 = 11 and p(-1) = 5 - 9 = -4.
    ASSERT_EQ(ondrivo_hermite_fit(h.handle, x1.data(), 1, y1.data(), 1, dy1.data(), 1), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_EQ(x1, std::vector<double>{2});
    // The arrays are overwritten after the fit; the values below still follow the first data.
    x1 = {9};
    y1 = {9};
    dy1 = {9};
    EXPECT_EQ(value_at(ondrivo_hermite_eval, h.handle, 4), 11);
    EXPECT_EQ(value_at(ondrivo_hermite_eval, h.handle, -1), -4);

    // The same refusals on a fitted handle: each still fails, and the check at the end shows the
    // fit is kept.
    for (const Case& c : cases) {
        EXPECT_EQ(ondrivo_hermite_fit(c.handle, c.x, c.x_len, c.y, c.y_len, c.dy, c.dy_len), -1);
    }
    const size_t huge = std::numeric_limits<size_t>::max() / 2;  // longer than any array
    // Equal, non-zero lengths pass every check, so the copy is what fails, with the out-of-memory
    // text.
    EXPECT_EQ(ondrivo_hermite_fit(h.handle, x, huge, y, huge, dy, huge), -1);
    EXPECT_EQ(last_error(), "out of memory");
    EXPECT_EQ(value_at(ondrivo_hermite_eval, h.handle, 4), 11);
}

TEST(HermiteFit, TheSmoothStep) {
    Hermite h;
    const double x[] = {0, 1}, y[] = {0, 1}, dy[] = {0, 0};
    // Values 0 and 1 with zero slopes give 3t^2 - 2t^3; at 2 this extrapolates to 12 - 16 = -4.
    ASSERT_EQ(ondrivo_hermite_fit(h.handle, x, 2, y, 2, dy, 2), 0);
    const double q[] = {0, 0.5, 1, 2};
    double out[4];
    ASSERT_EQ(ondrivo_hermite_eval_many(h.handle, q, 4, out), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(out[k], 3 * q[k] * q[k] - 2 * q[k] * q[k] * q[k]) << q[k];
    }
}

// ---- the Lagrange updates -------------------------------------------------------

// Fitted on x = [0, 1, 2], y = [1, 3, 7]: 1 + x + x^2.
struct FittedLagrange : Lagrange {
    FittedLagrange() {
        // At 0.5 this gives 1 + 0.5 + 0.25 = 1.75, and at 3 it gives 1 + 3 + 9 = 13.
        const double x[] = {0, 1, 2}, y[] = {1, 3, 7};
        EXPECT_EQ(ondrivo_lagrange_fit(handle, x, 3, y, 3), 0);
    }
    double at(double q) { return value_at(ondrivo_lagrange_eval, handle, q); }
};

TEST(LagrangeUpdateY, ArgumentsAreCheckedBeforeTheCore) {
    Lagrange unfitted;
    const double y[] = {2, 6, 14};
    struct Case {
        void* handle;
        const double* y;
        size_t y_len;
        const char* text;
    };
    // The order is null handle, null pointer, empty y, and only then the core, which answers that
    // the handle is not fitted.
    const Case cases[] = {
        {nullptr, nullptr, 0, "lagrange handle is null"},
        {unfitted.handle, nullptr, 3, "y_ptr must be non-null"},
        {unfitted.handle, y, 0, "y cannot be empty"},
        {unfitted.handle, y, 3, not_fitted_xy},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ondrivo_lagrange_update_y(c.handle, c.y, c.y_len), -1);
        EXPECT_EQ(last_error(), c.text);
    }
}

TEST(LagrangeUpdateY, ReplacesTheValuesOrChangesNothing) {
    FittedLagrange f;
    const double before = f.at(0.5);
    EXPECT_DOUBLE_EQ(before, 1.75);
    // The first three values double the old ones, so the polynomial doubles to 2 + 2x + 2x^2; the
    // 99 is read only by the length-4 call.
    std::vector<double> y = {2, 6, 14, 99};
    for (size_t len : {size_t{0}, size_t{2}, size_t{4}}) {
        EXPECT_EQ(ondrivo_lagrange_update_y(f.handle, y.data(), len), -1);
        EXPECT_EQ(last_error(), len == 0 ? "y cannot be empty" : "New y must have the same length as x");
        EXPECT_EQ(f.at(0.5), before);
    }
    const size_t huge = std::numeric_limits<size_t>::max() / 2;
    // The out-of-memory text rather than the length text shows that y is copied before its length
    // is compared with x.
    EXPECT_EQ(ondrivo_lagrange_update_y(f.handle, y.data(), huge), -1);
    EXPECT_EQ(last_error(), "out of memory");

    ASSERT_EQ(ondrivo_lagrange_update_y(f.handle, y.data(), 3), 0);
    EXPECT_EQ(last_error(), "");
    y.assign(4, 0.0);  // not retained
    // These values come after y was overwritten: 2 * 1.75 = 3.5 at 0.5 and 2 * 3 = 6 at 1.
    EXPECT_DOUBLE_EQ(f.at(0.5), 3.5);
    EXPECT_EQ(f.at(1), 6);
}

TEST(LagrangeAddPoint, RefusesAnExistingNodeAndAppendsANewOne) {
    Lagrange unfitted;
    EXPECT_EQ(ondrivo_lagrange_add_point(nullptr, 3, 13), -1);
    EXPECT_EQ(last_error(), "lagrange handle is null");
    EXPECT_EQ(ondrivo_lagrange_add_point(unfitted.handle, 3, 13), -1);
    EXPECT_EQ(last_error(), not_fitted_xy);

    FittedLagrange f;
    const double at_half = f.at(0.5), at_three = f.at(3);
    EXPECT_DOUBLE_EQ(at_half, 1.75);
    EXPECT_DOUBLE_EQ(at_three, 13);
    const struct {
        double x_new;
        const char* text;
    } refused[] = {
        {1, "x_new 1 already exists"},
        {1e-17, "x_new 0.00000000000000001 already exists"},  // within 2^-52 of 0
    };
    for (const auto& r : refused) {
        EXPECT_EQ(ondrivo_lagrange_add_point(f.handle, r.x_new, 5), -1);
        EXPECT_EQ(last_error(), r.text);
        EXPECT_EQ(f.at(0.5), at_half);
        EXPECT_EQ(f.at(3), at_three);
    }

    // A point on the polynomial keeps it; 1 + 2^-52 is a new node (the
    // tolerance is absolute), whose value then bends it.
    ASSERT_EQ(ondrivo_lagrange_add_point(f.handle, 3, 13), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_DOUBLE_EQ(f.at(0.5), 1.75);
    EXPECT_EQ(f.at(3), 13);  // now a node
    // A distance of exactly 2^-52 from the node 1 is accepted, while 1e-17 from 0 is refused.
    const double near_one = 1 + 0x1p-52;
    ASSERT_EQ(ondrivo_lagrange_add_point(f.handle, near_one, 3), 0);
    EXPECT_EQ(f.at(near_one), 3);
}

// ---- values ---------------------------------------------------------------------

// Each family's C functions answer exactly what its core answers, for eval
// and eval_many, inside and outside the nodes, at the nodes and at NaN.
TEST(PolynomialValues, EqualTheCoresBitForBit) {
    // Eight unsorted nodes, with y and dy taken from smooth functions of x.
    const std::vector<double> x = {0.3, -1.2, 2.5, 0.9, -0.4, 1.7, 3.1, -2.0};
    std::vector<double> y, dy;
    for (double v : x) {
        y.push_back(std::sin(v) + 0.1 * v);
        dy.push_back(std::cos(v) + 0.1);
    }
    // The queries hit the nodes -2.0, 0.3 and 3.1, come just off a node at 0.31, lie outside at
    // -3.5 and 4.0, and include a NaN; forty more points follow, from -2.5 in steps of 0.15.
    std::vector<double> q = {-3.5, -2.0, -0.77, 0.0, 0.3, 0.31, 1.0, 2.2, 3.1, 4.0, std::nan("")};
    for (int k = 0; k < 40; ++k) q.push_back(-2.5 + 0.15 * k);

    auto compare = [&](const char* family, auto& core, int (*eval)(void*, double, double*),
                       int (*eval_many)(void*, const double*, size_t, double*), void* handle) {
        std::vector<double> ours(q.size()), theirs(q.size());
        // An ASSERT here returns from the lambda only, so the test goes on to the next family.
        ASSERT_EQ(eval_many(handle, q.data(), q.size(), ours.data()), 0);
        ASSERT_TRUE(core.eval_many(q, theirs).ok());
        for (size_t k = 0; k < q.size(); ++k) {
            double one = 0;
            ASSERT_EQ(eval(handle, q[k], &one), 0);
            EXPECT_EQ(bits(one), bits(core.eval(q[k]).value())) << family << " at " << q[k];
            EXPECT_EQ(bits(ours[k]), bits(theirs[k])) << family << " at " << q[k];
        }
    };

    Hermite h;
    ondrivo::HermiteCore hermite;
    ASSERT_EQ(ondrivo_hermite_fit(h.handle, x.data(), x.size(), y.data(), y.size(), dy.data(), dy.size()), 0);
    ASSERT_TRUE(hermite.fit(x, y, dy).ok());
    compare("hermite", hermite, ondrivo_hermite_eval, ondrivo_hermite_eval_many, h.handle);

    Lagrange l;
    ondrivo::LagrangeCore lagrange;
    ASSERT_EQ(ondrivo_lagrange_fit(l.handle, x.data(), x.size(), y.data(), y.size()), 0);
    // The same point is added on both sides, so each has nine nodes before the comparison.
    ASSERT_EQ(ondrivo_lagrange_add_point(l.handle, 1.3, 0.5), 0);
    ASSERT_TRUE(lagrange.fit(x, y).ok());
    ASSERT_TRUE(lagrange.add_point(1.3, 0.5).ok());
    compare("lagrange", lagrange, ondrivo_lagrange_eval, ondrivo_lagrange_eval_many, l.handle);
    // Eight values are refused because the node added above makes nine.
    ASSERT_EQ(ondrivo_lagrange_update_y(l.handle, dy.data(), dy.size() - 1), -1);  // 9 nodes now
    std::vector<double> y9 = dy;
    y9.push_back(2.0);
    // y9 holds nine values, so the update is accepted on both sides before the second comparison.
    ASSERT_EQ(ondrivo_lagrange_update_y(l.handle, y9.data(), y9.size()), 0);
    ASSERT_TRUE(lagrange.update_y(y9).ok());
    compare("lagrange updated", lagrange, ondrivo_lagrange_eval, ondrivo_lagrange_eval_many, l.handle);

    Newton n;
    ondrivo::NewtonCore newton;
    ASSERT_EQ(ondrivo_newton_fit(n.handle, x.data(), x.size(), y.data(), y.size()), 0);
    ASSERT_TRUE(newton.fit(x, y).ok());
    compare("newton", newton, ondrivo_newton_eval, ondrivo_newton_eval_many, n.handle);
}

// Repeated nodes are no error: the fit succeeds and away from the node the
// values are not finite (Lagrange answers the node's first value at the node).
TEST(PolynomialValues, RepeatedNodesFitAndGiveNonFiniteValues) {
    const double x[] = {0, 0}, y[] = {1, 2}, dy[] = {1, 1};
    Hermite h;
    ASSERT_EQ(ondrivo_hermite_fit(h.handle, x, 2, y, 2, dy, 2), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_FALSE(std::isfinite(value_at(ondrivo_hermite_eval, h.handle, 0.5)));

    Lagrange l;
    ASSERT_EQ(ondrivo_lagrange_fit(l.handle, x, 2, y, 2), 0);
    // At the repeated node, Lagrange answers the first value, 1.
    EXPECT_EQ(value_at(ondrivo_lagrange_eval, l.handle, 0), 1);
    EXPECT_FALSE(std::isfinite(value_at(ondrivo_lagrange_eval, l.handle, 0.5)));

    Newton n;
    ASSERT_EQ(ondrivo_newton_fit(n.handle, x, 2, y, 2), 0);
    // At the node itself Newton gives NaN, not just a non-finite value.
    EXPECT_TRUE(std::isnan(value_at(ondrivo_newton_eval, n.handle, 0)));
    EXPECT_FALSE(std::isfinite(value_at(ondrivo_newton_eval, n.handle, 0.5)));
}

TEST(NewtonValues, ThreePointsAndOne) {
    Newton n;
    const double x[] = {0, 1, 2}, y[] = {1, 3, 7};
    ASSERT_EQ(ondrivo_newton_fit(n.handle, x, 3, y, 3), 0);
    const double q[] = {0.5, 3, -1};
    double out[3];
    // On 1 + x + x^2: 1.75 at 0.5, 13 at 3, and 1 at -1.
    ASSERT_EQ(ondrivo_newton_eval_many(n.handle, q, 3, out), 0);
    EXPECT_EQ(out[0], 1.75);
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(out[2], 1);
    // Refitting with the single point (1, 3) replaces the three-point fit and gives the constant
    // 3, even at -100.
    ASSERT_EQ(ondrivo_newton_fit(n.handle, x + 1, 1, y + 1, 1), 0);
    EXPECT_EQ(value_at(ondrivo_newton_eval, n.handle, -100), 3);
}

}  // namespace
