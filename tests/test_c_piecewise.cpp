// The piecewise families whose creation takes numbers (Akima's method, the
// step kind, the spline's end conditions) and the slope cubics, through the
// C interface: the numbers create refuses, every pair of end conditions, the
// periodic fit's own refusal, and values equal to the cores' own, bit for
// bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/cubic_spline_core.hpp"
#include "core/slope_cubic_core.hpp"
#include "core/step_core.hpp"
#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"

namespace {

using namespace ondrivo;

// Compares the 64-bit patterns rather than the doubles, so that -0.0 against 0.0 counts as a
// difference and a NaN can equal a NaN; this is what makes the checks below bit for bit.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The left and right texts differ only in their first word, so a case with both kinds out of range
// shows which end is checked first.
constexpr const char* left_kind_text =
    "left end kind must be 0 (not-a-knot), 1 (first derivative), 2 (second derivative) or 3 (periodic)";
constexpr const char* right_kind_text =
    "right end kind must be 0 (not-a-knot), 1 (first derivative), 2 (second derivative) or 3 (periodic)";

// The core's refusal of these ends, or "" where it takes them.
std::string core_refusal(SplineEnds ends) {
    // Builds a core with the same ends so that the expected text is the core's own message rather
    // than a copy kept in this test.
    Result<CubicSplineCore> core = CubicSplineCore::create(ends);
    return core.ok() ? "" : std::string(core.message());
}

// Indexed by the C kind number, in the order the kind texts give (0 not-a-knot, 1 first
// derivative, 2 second derivative, 3 periodic), so end_kinds[k] turns a C argument into the core's
// kind.
constexpr SplineEndKind end_kinds[] = {SplineEndKind::not_a_knot, SplineEndKind::first_derivative,
                                       SplineEndKind::second_derivative, SplineEndKind::periodic};

// ---- create -----------------------------------------------------------------

TEST(PiecewiseCreate, NumbersOutOfRangeGiveNullAndTheirText) {
    // A periodic end paired with a non-periodic one passes the C range check and is refused by the
    // core; the two checks below make sure it does refuse, so these rows cannot pass with both
    // sides accepting.
    const std::string periodic_left_only = core_refusal({{SplineEndKind::periodic, 0.0}, {}});
    const std::string periodic_right_only =
        core_refusal({{SplineEndKind::first_derivative, 0.5}, {SplineEndKind::periodic, 0.0}});
    EXPECT_NE(periodic_left_only, "");
    EXPECT_NE(periodic_right_only, "");
    const std::string akima_text = "akima method must be 0 (akima) or 1 (makima)";
    const std::string step_text = "step kind must be 0 (previous), 1 (next) or 2 (nearest)";
    struct Case {
        const char* what;
        void* (*create)();
        std::string text;
        // Each row hands its result to its own family's destroy, so a handle that create returns
        // by mistake is freed by the matching function; the spline rows leave this default.
        void (*destroy)(void*) = ondrivo_cubic_spline_destroy;  // of a handle given by mistake
    };
    // Each range is probed just past its top and at -1; in "left -1, right 9" both kinds are bad
    // and the left text is expected, so the left end is checked first.
    const Case cases[] = {
        {"akima 2", [] { return ondrivo_akima_create(2); }, akima_text, ondrivo_akima_destroy},
        {"akima -1", [] { return ondrivo_akima_create(-1); }, akima_text, ondrivo_akima_destroy},
        {"step 3", [] { return ondrivo_step_create(3); }, step_text, ondrivo_step_destroy},
        {"step -1", [] { return ondrivo_step_create(-1); }, step_text, ondrivo_step_destroy},
        {"left 4", [] { return ondrivo_cubic_spline_create_bc(4, 0.0, 0, 0.0); }, left_kind_text},
        {"left -1, right 9", [] { return ondrivo_cubic_spline_create_bc(-1, 0.0, 9, 0.0); }, left_kind_text},
        {"right 4", [] { return ondrivo_cubic_spline_create_bc(3, 0.0, 4, 0.0); }, right_kind_text},
        {"right -1", [] { return ondrivo_cubic_spline_create_bc(0, 0.0, -1, 0.0); }, right_kind_text},
        {"periodic left only", [] { return ondrivo_cubic_spline_create_bc(3, 0.0, 0, 0.0); }, periodic_left_only},
        {"periodic right only", [] { return ondrivo_cubic_spline_create_bc(1, 0.5, 3, 0.0); },
         periodic_right_only},
    };
    for (const Case& c : cases) {
        void* handle = c.create();
        EXPECT_EQ(handle, nullptr) << c.what;
        EXPECT_EQ(last_error(), c.text) << c.what;
        c.destroy(handle);
    }
}

// Each good create follows a refused create(7), so the error text is not empty when it runs; the
// empty-text check then shows that a successful create clears the text rather than leaving it
// untouched.
TEST(PiecewiseCreate, EveryNumberInRangeGivesAHandleAndClearsTheText) {
    for (int method : {0, 1}) {
        ASSERT_EQ(ondrivo_akima_create(7), nullptr);
        void* handle = ondrivo_akima_create(method);
        EXPECT_NE(handle, nullptr) << method;
        EXPECT_EQ(last_error(), "");
        ondrivo_akima_destroy(handle);
    }
    for (int kind : {0, 1, 2}) {
        ASSERT_EQ(ondrivo_step_create(7), nullptr);
        void* handle = ondrivo_step_create(kind);
        EXPECT_NE(handle, nullptr) << kind;
        EXPECT_EQ(last_error(), "");
        ondrivo_step_destroy(handle);
    }
}

// ---- values against the cores -------------------------------------------------

// One family's functions.
struct Functions {
    // The pointer types spell out the C signatures, so FUNCTIONS(family) fails to compile if any
    // of the seven functions of that family is missing or has another signature.
    void (*destroy)(void*);
    int (*fit)(void*, const double*, size_t, const double*, size_t);
    int (*eval)(void*, double, double*);
    int (*eval_many)(void*, const double*, size_t, double*);
    int (*derivative)(void*, unsigned int, double, double*);
    int (*derivative_many)(void*, unsigned int, const double*, size_t, double*);
    int (*integrate)(void*, double, double, double*);
};
#define FUNCTIONS(family)                                                                                       \
    Functions {                                                                                                 \
        ondrivo_##family##_destroy, ondrivo_##family##_fit, ondrivo_##family##_eval, ondrivo_##family##_eval_many, \
            ondrivo_##family##_derivative, ondrivo_##family##_derivative_many, ondrivo_##family##_integrate     \
    }

// Knots unequally spaced, with flat runs (where the slope rules meet their
// degenerate cases) and a turn; y[0] = y[n-1], so that the periodic spline
// takes them too.
const std::vector<double> knots_x = {0.0, 0.5, 1.5, 2.0, 3.25, 4.0, 6.0};
// The flat runs are 0.0 to 0.5 at 1.0 and 2.0 to 3.25 at 0.5, and y[0] and y[6] are both 1.0.
const std::vector<double> knots_y = {1.0, 1.0, 2.5, 0.5, 0.5, 3.0, 1.0};

// Every knot, a quarter to each side, the midpoint of each pair of
// neighbours, and beyond the ends.
std::vector<double> probes(std::vector<double> x) {
    // The vector is taken by value and sorted here, so shuffled input yields midpoints between
    // true neighbours without changing the caller's vector; for the seven knots this gives 3 + 7 *
    // 3 + 6 = 30 probes.
    std::sort(x.begin(), x.end());
    // With knots spanning [0, 6], -1.0 and 7.5 lie just outside and 100.0 far outside, so
    // extrapolation is checked at both ends.
    std::vector<double> q = {-1.0, 7.5, 100.0};
    for (size_t i = 0; i < x.size(); ++i) {
        q.insert(q.end(), {x[i], x[i] - 0.25, x[i] + 0.25});
        // Each half is taken before the addition, so the sum cannot overflow even near the largest
        // doubles.
        if (i + 1 < x.size()) q.push_back(x[i] * 0.5 + x[i + 1] * 0.5);
    }
    return q;
}

// Fits the handle and the core with (x, y), then compares what both give,
// bit for bit: eval, batches (as given and sorted), derivatives of orders 0
// to 3 one by one and batched, and integrals. The handle is destroyed.
template <class Core>
void expect_the_cores_values(const char* what, void* handle, const Functions& c, Core core,
                             const std::vector<double>& x, const std::vector<double>& y) {
    // The failure messages carry the C side's error text, so a refused create or fit shows its
    // reason.
    ASSERT_NE(handle, nullptr) << what << ": " << last_error();
    ASSERT_EQ(c.fit(handle, x.data(), x.size(), y.data(), y.size()), 0) << what << ": " << last_error();
    // The core is given its own temporary copies, so x and y stay as they are for the probes
    // below.
    ASSERT_TRUE(core.fit(std::vector<double>(x), std::vector<double>(y)).ok()) << what;
    std::vector<double> q = probes(x);
    // The batch functions are checked on the probes as built, which are out of order, and on the
    // same probes ascending, so their answers must not depend on the order of the queries.
    std::vector<double> sorted = q;
    std::sort(sorted.begin(), sorted.end());
    // Each order from 0 to 3 is compared one point at a time and as a batch; at order 0, eval and
    // eval_many are compared as well.
    for (unsigned int order = 0; order <= 3; ++order) {
        for (double v : q) {
            double out = -7.0;
            ASSERT_EQ(c.derivative(handle, order, v, &out), 0) << what;
            EXPECT_EQ(bits(out), bits(core.derivative(v, order).value())) << what << " order " << order << " at " << v;
            if (order == 0) {
                ASSERT_EQ(c.eval(handle, v, &out), 0) << what;
                EXPECT_EQ(bits(out), bits(core.eval(v).value())) << what << " at " << v;
            }
        }
        for (const std::vector<double>* batch : {&q, &sorted}) {
            // The two outputs start with different fills, so a slot that neither side writes shows
            // up as a mismatch instead of two equal fills.
            std::vector<double> out(batch->size(), -7.0), expected(batch->size(), -8.0);
            ASSERT_EQ(c.derivative_many(handle, order, batch->data(), batch->size(), out.data()), 0) << what;
            ASSERT_TRUE(core.derivative_many(order, *batch, expected).ok());
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(bits(out[i]), bits(expected[i])) << what << " order " << order << " at " << (*batch)[i];
            }
            if (order == 0) {
                ASSERT_EQ(c.eval_many(handle, batch->data(), batch->size(), out.data()), 0) << what;
                ASSERT_TRUE(core.eval_many(*batch, expected).ok());
                for (size_t i = 0; i < out.size(); ++i) {
                    EXPECT_EQ(bits(out[i]), bits(expected[i])) << what << " batch at " << (*batch)[i];
                }
            }
        }
    }
    // The bounds run beyond both ends, are reversed (4.0 down to 0.25), lie inside a flat run,
    // have zero width at 1.75, and cross the knot at 3.25.
    const double bounds[][2] = {{-1.0, 7.5}, {4.0, 0.25}, {0.5, 2.0}, {1.75, 1.75}, {3.0, 3.5}};
    for (const auto& ab : bounds) {
        double out = -7.0;
        ASSERT_EQ(c.integrate(handle, ab[0], ab[1], &out), 0) << what;
        EXPECT_EQ(bits(out), bits(core.integrate(ab[0], ab[1]).value()))
            << what << " from " << ab[0] << " to " << ab[1];
    }
    // The helper owns the handle it is given and frees it after the comparisons.
    c.destroy(handle);
}

TEST(PiecewiseValues, SlopeCubicsAndStepsAreTheCoresBitForBit) {
    // The akima and makima handles share one set of functions, because the method is fixed at
    // create and not per call.
    const Functions pchip = FUNCTIONS(pchip), akima = FUNCTIONS(akima), steffen = FUNCTIONS(steffen),
                    step = FUNCTIONS(step);
    const std::vector<double>& x = knots_x;
    const std::vector<double>& y = knots_y;
    expect_the_cores_values("pchip", ondrivo_pchip_create(), pchip, PchipCore(), x, y);
    // C method 0 is compared against AkimaMethod::akima and method 1 against AkimaMethod::makima.
    expect_the_cores_values("akima", ondrivo_akima_create(0), akima,
                            AkimaCore(AkimaSlopes{.method = AkimaMethod::akima}), x, y);
    expect_the_cores_values("makima", ondrivo_akima_create(1), akima,
                            AkimaCore(AkimaSlopes{.method = AkimaMethod::makima}), x, y);
    expect_the_cores_values("steffen", ondrivo_steffen_create(), steffen, SteffenCore(), x, y);
    // The step families sort what they are given.
    const std::vector<double> shuffled_x = {3.25, 0.0, 6.0, 1.5, 0.5, 4.0, 2.0};
    // The core gets the same shuffled arrays, so the comparison shows that the C side orders the
    // points exactly as the core does.
    const std::vector<double> shuffled_y = {0.5, 1.0, -1.0, 2.5, 1.0, 3.0, 0.5};
    // Indexed by the C kind number: 0 previous, 1 next, 2 nearest, as the step text lists them.
    const StepKind kinds[] = {StepKind::previous, StepKind::next, StepKind::nearest};
    for (int kind = 0; kind < 3; ++kind) {
        // The string outlives the call, so the c_str pointer passed to the helper stays valid.
        const std::string what = "step " + std::to_string(kind);
        expect_the_cores_values(what.c_str(), ondrivo_step_create(kind), step, StepCore(kinds[kind]), shuffled_x,
                                shuffled_y);
    }
}

// ---- the spline's end conditions ------------------------------------------------

// Every pair of end conditions fits the same data and gives the core's
// values; each given derivative holds at its own end, and the periodic
// spline's first and second derivatives meet across the period.
TEST(SplineEnds, EveryPairFitsAndGivesTheCoresValues) {
    const Functions spline = FUNCTIONS(cubic_spline);
    const double left_value = 0.75, right_value = -1.5;
    const double x0 = knots_x.front(), xn = knots_x.back();
    // Ten pairs: periodic only at both ends, since a mixed periodic pair is refused, and then
    // every combination of kinds 0 to 2.
    std::vector<std::pair<int, int>> pairs = {{3, 3}};
    for (int left = 0; left < 3; ++left) {
        for (int right = 0; right < 3; ++right) pairs.emplace_back(left, right);
    }
    for (const auto& [left, right] : pairs) {
        const std::string what = "ends " + std::to_string(left) + ", " + std::to_string(right);
        // The same values go to the core and to the C create, even for the kinds that do not use
        // them.
        const SplineEnds ends{{end_kinds[left], left_value}, {end_kinds[right], right_value}};
        Result<CubicSplineCore> core = CubicSplineCore::create(ends);
        ASSERT_TRUE(core.ok()) << what;
        void* handle = ondrivo_cubic_spline_create_bc(left, left_value, right, right_value);
        ASSERT_NE(handle, nullptr) << what << ": " << last_error();
        EXPECT_EQ(last_error(), "");
        ASSERT_EQ(ondrivo_cubic_spline_fit(handle, knots_x.data(), knots_x.size(), knots_y.data(), knots_y.size()), 0)
            << what << ": " << last_error();
        // A failed call is reported, but the lambda still returns out, which stays 0.0 if nothing
        // was written.
        const auto at = [&](unsigned int order, double v) {
            double out = 0.0;
            EXPECT_EQ(ondrivo_cubic_spline_derivative(handle, order, v, &out), 0) << what;
            return out;
        };
        // Kinds 1 and 2 give the derivative of that order at their end.
        const struct {
            int kind;
            double at_x, value;
        } given[] = {{left, x0, left_value}, {right, xn, right_value}};
        for (const auto& end : given) {
            // The kind number equals the derivative order it fixes; for example, left kind 1
            // expects the first derivative at 0.0 to be 0.75, and right kind 2 expects the second
            // derivative at 6.0 to be -1.5.
            if (end.kind == 1 || end.kind == 2) {
                EXPECT_NEAR(at(static_cast<unsigned int>(end.kind), end.at_x), end.value, 1e-12) << what;
            }
        }
        // Left kind 3 occurs only in the pair (3, 3), so this covers the periodic spline alone.
        if (left == 3) {
            EXPECT_NEAR(at(1, x0), at(1, xn), 1e-12) << what;
            EXPECT_NEAR(at(2, x0), at(2, xn), 1e-12) << what;
        }
        // This handle is freed here; the helper below gets a fresh handle with the same ends,
        // which it frees itself.
        ondrivo_cubic_spline_destroy(handle);
        // The core is moved into the helper's parameter and is not used again in this pass of the
        // loop.
        expect_the_cores_values(what.c_str(), ondrivo_cubic_spline_create_bc(left, left_value, right, right_value),
                                spline, std::move(core.value()), knots_x, knots_y);
    }
    // Not-a-knot at both ends is create's spline, whatever values come with it.
    Result<CubicSplineCore> plain = CubicSplineCore::create({});
    ASSERT_TRUE(plain.ok());
    expect_the_cores_values("not-a-knot with values", ondrivo_cubic_spline_create_bc(0, 123.0, 0, -7.0), spline,
                            std::move(plain.value()), knots_x, knots_y);
    // The plain create is compared against a default-constructed core.
    expect_the_cores_values("create", ondrivo_cubic_spline_create(), spline, CubicSplineCore(), knots_x, knots_y);
}

// A periodic spline refuses data whose first and last values differ with
// the core's text, unfitted or fitted, and keeps what it had.
TEST(SplineEnds, APeriodicFitWithUnequalEndValuesFailsAndChangesNothing) {
    const SplineEnds periodic{{SplineEndKind::periodic, 0.0}, {SplineEndKind::periodic, 0.0}};
    std::vector<double> bad_y = knots_y;
    // The last value becomes 1.5 while the first stays 1.0, so only the equal-end rule is broken.
    bad_y.back() += 0.5;
    Result<CubicSplineCore> core = CubicSplineCore::create(periodic);
    ASSERT_TRUE(core.ok());
    // The expected text comes from the core's own fit on the same data.
    const Status refusal = core.value().fit(std::vector<double>(knots_x), bad_y);
    ASSERT_FALSE(refusal.ok());
    const std::string text(refusal.message());

    void* handle = ondrivo_cubic_spline_create_bc(3, 0.0, 3, 0.0);
    ASSERT_NE(handle, nullptr) << last_error();
    const size_t n = knots_x.size();
    EXPECT_EQ(ondrivo_cubic_spline_fit(handle, knots_x.data(), n, bad_y.data(), n), -1);
    EXPECT_EQ(last_error(), text);
    double out = 42.0;
    // The failed fit leaves an unfitted handle unfitted: eval still answers with the not-fitted
    // text.
    EXPECT_EQ(ondrivo_cubic_spline_eval(handle, 1.0, &out), -1);
    EXPECT_EQ(last_error(), "Interpolator not fitted. Call fit(x, y) first.");

    ASSERT_EQ(ondrivo_cubic_spline_fit(handle, knots_x.data(), n, knots_y.data(), n), 0) << last_error();
    const std::vector<double> q = probes(knots_x);
    // after starts at -7.0, so an eval_many that writes nothing cannot match before.
    std::vector<double> before(q.size()), after(q.size(), -7.0);
    ASSERT_EQ(ondrivo_cubic_spline_eval_many(handle, q.data(), q.size(), before.data()), 0);
    // The same refusal on a fitted handle must keep the earlier fit, which the bit comparison
    // below checks at every probe.
    EXPECT_EQ(ondrivo_cubic_spline_fit(handle, knots_x.data(), n, bad_y.data(), n), -1);
    EXPECT_EQ(last_error(), text);
    ASSERT_EQ(ondrivo_cubic_spline_eval_many(handle, q.data(), q.size(), after.data()), 0);
    for (size_t i = 0; i < q.size(); ++i) EXPECT_EQ(bits(before[i]), bits(after[i])) << "at " << q[i];
    ondrivo_cubic_spline_destroy(handle);
}

}  // namespace
