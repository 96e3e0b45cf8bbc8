// The Chebyshev family of the C interface: its own check orders and texts,
// the one-byte method flag, values equal to the core's bit for bit, and the
// batch that keeps the outputs written before it stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/chebyshev_core.hpp"
#include "matlab/ondrivo.h"
#include "tests/core_support.hpp"

// Only the bit comparisons are wanted here; the contract suites that come
// with them run in the core's tests.
namespace ondrivo::testing {
// Without these, gtest reports each parameterized suite that is defined but never instantiated as
// a failing test of this binary.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CoreContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CalculusContract);
}

namespace {

using ondrivo::ChebyshevCore;
using Vec = std::vector<double>;

// The text that every call on a handle without a successful fit leaves as the last error, whatever
// else is wrong with its arguments besides a null output.
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(y) first.";

// The first call, with no buffer, gives the length the text needs including its terminator; the
// second fills that many bytes and pop_back drops the terminator. For "abc" it gives 4, so the
// string holds "abc\0" and becomes "abc"; an empty error gives 1 and becomes "".
std::string last_error() {
    std::string text(ondrivo_last_error(nullptr, 0), '\0');
    ondrivo_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

// Leaves a non-empty last error, so that a test can show a later successful call clears it rather
// than finding it empty already; the ASSERTs return only from this helper.
void fail_something() {
    double out;
    ASSERT_EQ(ondrivo_chebyshev_eval(nullptr, 0.0, &out), -1);
    ASSERT_NE(last_error(), "");
}

// A handle that is destroyed with the test.
struct Chebyshev {
    // May be null when create refuses; the destructor still passes it on, and destroy takes null
    // (see the last test).
    void* handle;
    Chebyshev(size_t n, double a, double b, unsigned char use_clenshaw = 1)
        : handle(ondrivo_chebyshev_create(n, a, b, use_clenshaw)) {
        EXPECT_NE(handle, nullptr) << last_error();
    }
    ~Chebyshev() { ondrivo_chebyshev_destroy(handle); }
    // Copying is removed so that each handle is destroyed exactly once.
    Chebyshev(const Chebyshev&) = delete;
    Chebyshev& operator=(const Chebyshev&) = delete;
    int fit(const Vec& y) { return ondrivo_chebyshev_fit(handle, y.data(), y.size()); }
};

// Builds the core directly with the same arguments, mapping the C byte to a bool the way the
// interface does (nonzero is true), so its outputs can be compared bit for bit.
ChebyshevCore reference(size_t n, double a, double b, bool use_clenshaw, const Vec& y) {
    auto core = ChebyshevCore::create(n, a, b, use_clenshaw);
    EXPECT_TRUE(core.ok());
    EXPECT_TRUE(core.value().fit(y).ok());
    return std::move(core.value());
}

// Ordinates of a smooth function at the nodes of [a, b].
Vec ordinates(size_t n, double a, double b) {
    // Uses the core's own nodes, so the result has exactly n values, the count fit demands.
    auto core = ChebyshevCore::create(n, a, b, true);
    Vec y;
    for (double x : core.value().nodes()) y.push_back(std::exp(0.3 * x) * std::sin(x));
    return y;
}

#if defined(__SANITIZE_ADDRESS__)
// Set under either GCC's macro or Clang's feature test, so the case that reaches the allocator is
// left out under the address sanitizer.
#define ONDRIVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ONDRIVO_TEST_ASAN 1
#endif
#endif

TEST(ChebyshevCreate, RefusalsGiveNullWithTheirText) {
    struct Case {
        size_t n;
        double a, b;
        const char* text;
    };
    // With 8-byte doubles, 2^62 or SIZE_MAX nodes need a byte count beyond a 64-bit size_t, which
    // would wrap to a short one; 2^55 nodes need 2^58 bytes, a representable request the allocator
    // itself must refuse.
    const Case cases[] = {
        {0, 2.0, 1.0, "n_points must be positive"},  // the count is checked first
        {0, -1.0, 1.0, "n_points must be positive"},
        {3, 2.0, 2.0, "x_min must be less than x_max"},
        {3, 2.0, -2.0, "x_min must be less than x_max"},
        // More nodes than memory can hold: refused, never a shorter array.
        {SIZE_MAX, -1.0, 1.0, "out of memory"},
        {size_t{1} << 62, -1.0, 1.0, "out of memory"},
#if !defined(ONDRIVO_TEST_ASAN)
        // A count that reaches the allocator (the address sanitizer stops
        // the process there instead of failing the allocation).
        {size_t{1} << 55, -1.0, 1.0, "out of memory"},
#endif
    };
    // The error set just before shows that create wrote each text itself, not that it was left
    // over.
    for (const Case& c : cases) {
        fail_something();
        EXPECT_EQ(ondrivo_chebyshev_create(c.n, c.a, c.b, 1), nullptr) << c.n;
        EXPECT_EQ(last_error(), c.text) << c.n;
    }
    // A NaN bound passes the ordered comparison; create clears the text.
    fail_something();
    Chebyshev nan_bound(3, std::nan(""), 1.0);
    // The empty text shows that a create that succeeds clears the error fail_something left.
    EXPECT_EQ(last_error(), "");
}

// Any nonzero byte selects Clenshaw's recurrence, 0 the direct sum; the
// values are the core's with that method, bit for bit, single and batched.
TEST(ChebyshevCreate, TheFlagByteSelectsTheMethod) {
    const double a = -0.75, b = 2.5;
    const size_t n = 13;
    const Vec y = ordinates(n, a, b);
    Vec xs;
    // 71 evenly spaced points; i = 70 gives a + (b - a) = 2.5 exactly, so both ends are queried.
    for (int i = 0; i <= 70; ++i) xs.push_back(a + (b - a) * i / 70.0);
    // 2 and 255 show that any nonzero byte, not only 1, gives the core's Clenshaw method.
    const unsigned char flags[] = {0, 1, 2, 255};
    for (unsigned char flag : flags) {
        const ChebyshevCore core = reference(n, a, b, flag != 0, y);
        Chebyshev cheb(n, a, b, flag);
        ASSERT_EQ(cheb.fit(y), 0);
        Vec expected(xs.size()), out(xs.size());
        ASSERT_TRUE(core.eval_many(xs, expected).ok());
        ASSERT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, xs.data(), xs.size(), out.data()), 0);
        EXPECT_SAME_BITS_ALL(expected, out);
        for (double x : xs) {
            double value = 0.0;
            ASSERT_EQ(ondrivo_chebyshev_eval(cheb.handle, x, &value), 0);
            EXPECT_SAME_BITS(core.eval(x).value(), value);
        }
    }
}

TEST(ChebyshevFit, ChecksInOrderAndAFailureKeepsTheEarlierFit) {
    Chebyshev cheb(10, -1.0, 1.0);
    const Vec y = ordinates(10, -1.0, 1.0);
    const Vec nine(y.begin(), y.end() - 1);
    // The handle is checked before the array: both are null here, and the text names the handle.
    EXPECT_EQ(ondrivo_chebyshev_fit(nullptr, nullptr, 10), -1);
    EXPECT_EQ(last_error(), "chebyshev handle is null");
    // A null array is refused even with a count of 0, so the pointer is checked before the count.
    EXPECT_EQ(ondrivo_chebyshev_fit(cheb.handle, nullptr, 0), -1);
    EXPECT_EQ(last_error(), "pointer must not be null");
    EXPECT_EQ(ondrivo_chebyshev_fit(cheb.handle, nine.data(), 9), -1);
    EXPECT_EQ(last_error(), "Expected 10 y values (one for each Chebyshev node), got 9");
    double out = 42.0;
    // The failed fits left the handle unfitted.
    EXPECT_EQ(ondrivo_chebyshev_eval(cheb.handle, 0.5, &out), -1);
    EXPECT_EQ(last_error(), not_fitted);

    Vec caller = y;
    ASSERT_EQ(cheb.fit(caller), 0);
    EXPECT_EQ(last_error(), "");
    // Fitting leaves the caller's array as it was.
    EXPECT_EQ(caller, y);
    double before = 0.0, after = 0.0;
    ASSERT_EQ(ondrivo_chebyshev_eval(cheb.handle, 0.5, &before), 0);
    // Counts of 9 and 11 both fail; the later text is checked, and the values from the earlier fit
    // are unchanged bit for bit.
    EXPECT_EQ(ondrivo_chebyshev_fit(cheb.handle, nine.data(), 9), -1);
    EXPECT_EQ(ondrivo_chebyshev_fit(cheb.handle, y.data(), 11), -1);
    EXPECT_EQ(last_error(), "Expected 10 y values (one for each Chebyshev node), got 11");
    ASSERT_EQ(ondrivo_chebyshev_eval(cheb.handle, 0.5, &after), 0);
    EXPECT_SAME_BITS(before, after);
}

TEST(ChebyshevEval, OutValueIsCheckedBeforeTheHandle) {
    Chebyshev cheb(5, -1.0, 1.0);
    double out = 42.0;
    struct Case {
        void* handle;
        double x;
        double* out;
        const char* text;
    };
    // A null output wins over a null handle, a null handle over an unfitted one, and being
    // unfitted over an x outside the interval.
    const Case unfitted[] = {
        {nullptr, 0.5, nullptr, "out_value must be non-null"},
        {cheb.handle, 0.5, nullptr, "out_value must be non-null"},
        {nullptr, 0.5, &out, "chebyshev handle is null"},
        {cheb.handle, 0.5, &out, not_fitted},
        {cheb.handle, 7.0, &out, not_fitted},  // not fitted before the range
    };
    for (const Case& c : unfitted) {
        EXPECT_EQ(ondrivo_chebyshev_eval(c.handle, c.x, c.out), -1);
        EXPECT_EQ(last_error(), c.text);
    }
    ASSERT_EQ(cheb.fit({1.0, 2.0, 3.0, 4.0, 5.0}), 0);
    // Only the last refusal's text remains; infinity is written as "inf".
    for (double x : {1.00001, -1.00001, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(ondrivo_chebyshev_eval(cheb.handle, x, &out), -1);
    }
    EXPECT_EQ(last_error(), "x value inf is outside interpolation range [-1.0000, 1.0000]");
    EXPECT_EQ(ondrivo_chebyshev_eval(cheb.handle, 1.00001, &out), -1);
    // Printed with four decimals, 1.00001 shows as 1.0000 although it lies outside the interval.
    EXPECT_EQ(last_error(), "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]");
    // No refusal wrote to the output.
    EXPECT_EQ(out, 42.0);
    // Both ends belong to the interval; NaN is evaluated.
    for (double x : {-1.0, 1.0}) {
        EXPECT_EQ(ondrivo_chebyshev_eval(cheb.handle, x, &out), 0);
        EXPECT_EQ(last_error(), "");
    }
    // Every comparison with NaN is false, so it passes the range check and its value comes out
    // NaN.
    EXPECT_EQ(ondrivo_chebyshev_eval(cheb.handle, std::nan(""), &out), 0);
    EXPECT_TRUE(std::isnan(out));
}

TEST(ChebyshevEvalMany, ChecksInOrderAndEveryBatchReachesTheCore) {
    Chebyshev cheb(5, -1.0, 1.0);
    const double q[] = {-0.5, 0.0, 0.5};
    double out[3] = {7.0, 7.0, 7.0};
    // A null handle is reported first even when both arrays are null too.
    EXPECT_EQ(ondrivo_chebyshev_eval_many(nullptr, nullptr, 3, nullptr), -1);
    EXPECT_EQ(last_error(), "chebyshev handle is null");
    // For the empty batch as for three queries, each null pointer is refused before the core is
    // reached.
    for (size_t n : {0u, 3u}) {
        EXPECT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, nullptr, n, out), -1);
        EXPECT_EQ(last_error(), "pointer must not be null");
        EXPECT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, q, n, nullptr), -1);
        EXPECT_EQ(last_error(), "pointer must not be null");
        // Unlike the other families, the empty batch is the core's to judge.
        EXPECT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, q, n, out), -1);
        EXPECT_EQ(last_error(), not_fitted);
    }
    EXPECT_EQ(out[0], 7.0);
    ASSERT_EQ(cheb.fit({1.0, 1.0, 1.0, 1.0, 1.0}), 0);
    // After the fit the empty batch succeeds and clears the error left just before it.
    fail_something();
    EXPECT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, q, 0, out), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, q, 3, out), 0);
    // Equal values at every node fit a constant, so each output is 1 to within 1e-15.
    for (double v : out) EXPECT_NEAR(v, 1.0, 1e-15);
}

// 100 queries, the only one outside the interval at index 40: the Clenshaw
// method keeps its first block of 32, the direct method the 40 queries
// before it; nothing after that is written. Both on [-1, 1], whose blocks
// of 32 take t = x, and on another interval.
TEST(ChebyshevEvalMany, AStoppedBatchKeepsWhatWasWrittenBeforeIt) {
    struct Case {
        double a, b;
        double bad;
        const char* text;
    };
    const Case cases[] = {
        {-1.0, 1.0, 1.5, "x value 1.5000 is outside interpolation range [-1.0000, 1.0000]"},
        {0.0, 10.0, -0.25, "x value -0.2500 is outside interpolation range [0.0000, 10.0000]"},
    };
    constexpr double untouched = -12345.0;
    for (const Case& c : cases) {
        Vec xs;
        // Since 37 and 100 share no factor, (i * 37) % 100 runs through 0..99 in scattered order;
        // dividing by 99 puts index 99 at b, so every query before the bad one lies within [a, b].
        for (int i = 0; i < 100; ++i) xs.push_back(c.a + (c.b - c.a) * ((i * 37) % 100) / 99.0);
        xs[40] = c.bad;
        const Vec y = ordinates(9, c.a, c.b);
        const unsigned char flags[] = {1, 0};
        for (unsigned char flag : flags) {
            const size_t kept = flag ? 32 : 40;
            Chebyshev cheb(9, c.a, c.b, flag);
            ASSERT_EQ(cheb.fit(y), 0);
            Vec out(100, untouched);
            EXPECT_EQ(ondrivo_chebyshev_eval_many(cheb.handle, xs.data(), 100, out.data()), -1);
            EXPECT_EQ(last_error(), c.text);
            const ChebyshevCore core = reference(9, c.a, c.b, flag != 0, y);
            Vec expected(kept);
            // The core is given only the kept prefix, which is all inside the interval, to produce
            // the values that must already be in out.
            ASSERT_TRUE(core.eval_many(Vec(xs.begin(), xs.begin() + kept), expected).ok());
            EXPECT_SAME_BITS_ALL(expected, Vec(out.begin(), out.begin() + kept));
            // Everything past the kept prefix still holds the sentinel.
            EXPECT_EQ(Vec(out.begin() + kept, out.end()), Vec(100 - kept, untouched)) << "flag " << int(flag);
        }
    }
}

// Derivatives and integrals check in eval's and eval_many's order, with
// their texts; x, a and b outside the interval are refused.
TEST(ChebyshevCalculus, ChecksInEvalsOrderAndTheRangeRule) {
    Chebyshev cheb(5, -1.0, 1.0);
    const double q[] = {-0.5, 0.0, 0.5};
    double out = 42.0;
    double many[3] = {7.0, 7.0, 7.0};
    // As with eval, the null output is found before the null handle, for both calls.
    EXPECT_EQ(ondrivo_chebyshev_derivative(nullptr, 1, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(ondrivo_chebyshev_integrate(nullptr, 0.0, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(ondrivo_chebyshev_derivative(nullptr, 1, 0.5, &out), -1);
    EXPECT_EQ(last_error(), "chebyshev handle is null");
    EXPECT_EQ(ondrivo_chebyshev_integrate(nullptr, 0.0, 0.5, &out), -1);
    EXPECT_EQ(last_error(), "chebyshev handle is null");
    // Unfitted is reported before the out-of-range 7.0, for x and for b alike.
    EXPECT_EQ(ondrivo_chebyshev_derivative(cheb.handle, 1, 7.0, &out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(ondrivo_chebyshev_integrate(cheb.handle, 0.0, 7.0, &out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(ondrivo_chebyshev_derivative_many(nullptr, 1, q, 3, many), -1);
    EXPECT_EQ(last_error(), "chebyshev handle is null");
    for (size_t n : {0u, 3u}) {
        EXPECT_EQ(ondrivo_chebyshev_derivative_many(cheb.handle, 1, nullptr, n, many), -1);
        EXPECT_EQ(last_error(), "pointer must not be null");
        EXPECT_EQ(ondrivo_chebyshev_derivative_many(cheb.handle, 1, q, n, nullptr), -1);
        EXPECT_EQ(last_error(), "pointer must not be null");
        EXPECT_EQ(ondrivo_chebyshev_derivative_many(cheb.handle, 1, q, n, many), -1);  // the core judges
        EXPECT_EQ(last_error(), not_fitted);
    }
    ASSERT_EQ(cheb.fit({1.0, 2.0, 3.0, 4.0, 5.0}), 0);
    EXPECT_EQ(ondrivo_chebyshev_derivative(cheb.handle, 1, 1.00001, &out), -1);
    EXPECT_EQ(last_error(), "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]");
    // a, b or both outside; only the prefix is compared, as the full text depends on which bound
    // is named.
    const double bounds[][2] = {{-2.0, 0.5}, {0.5, 2.0}, {-2.0, 2.0}};
    for (const auto& ab : bounds) {
        EXPECT_EQ(ondrivo_chebyshev_integrate(cheb.handle, ab[0], ab[1], &out), -1);
        EXPECT_EQ(last_error().substr(0, 8), "x value ") << ab[0] << " " << ab[1];
    }
    // With a inside, the text names b.
    EXPECT_EQ(ondrivo_chebyshev_integrate(cheb.handle, 0.5, 2.0, &out), -1);
    EXPECT_EQ(last_error(), "x value 2.0000 is outside interpolation range [-1.0000, 1.0000]");
    EXPECT_EQ(out, 42.0);
    const double refused[] = {0.5, -3.0, 0.25};
    EXPECT_EQ(ondrivo_chebyshev_derivative_many(cheb.handle, 1, refused, 3, many), -1);
    EXPECT_EQ(last_error(), "x value -3.0000 is outside interpolation range [-1.0000, 1.0000]");
    // After the fit the empty derivative batch succeeds and clears the text.
    EXPECT_EQ(ondrivo_chebyshev_derivative_many(cheb.handle, 1, q, 0, many), 0);
    EXPECT_EQ(last_error(), "");
    // Both ends of the interval are accepted, by integrate and by a second-order derivative.
    ASSERT_EQ(ondrivo_chebyshev_integrate(cheb.handle, -1.0, 1.0, &out), 0);
    ASSERT_EQ(ondrivo_chebyshev_derivative(cheb.handle, 2, 1.0, &out), 0);
}

// Destroying null neither fails nor clears the error, unlike the successful calls above that leave
// the text empty.
TEST(ChebyshevDestroy, NullDoesNothingAndLeavesTheText) {
    fail_something();
    const std::string text = last_error();
    ondrivo_chebyshev_destroy(nullptr);
    EXPECT_EQ(last_error(), text);
}

}  // namespace
