// The C interface through its public header, against libondrivo.so.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"
#include "tests/library_symbol.hpp"
#include "tests/test_thread.hpp"

namespace {

// 46 characters; with the terminating null the size query reports 47.
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

// A handle that is destroyed with the test.
struct Linear {
    // Created in the member initializer, so each Linear owns one handle from construction to
    // destruction.
    void* handle = ondrivo_linear_create();
    Linear() { EXPECT_NE(handle, nullptr); }
    ~Linear() { ondrivo_linear_destroy(handle); }
    Linear(const Linear&) = delete;
    Linear& operator=(const Linear&) = delete;
    // Takes vectors by value so tests can pass braced lists; the lengths come from their sizes, so
    // lists of unequal size reach the length check.
    int fit(std::vector<double> x, std::vector<double> y) {
        return ondrivo_linear_fit(handle, x.data(), x.size(), y.data(), y.size());
    }
};

// Leaves a failure text behind; the ASSERT can only return from this helper.
void fail_something() {
    double out;
    ASSERT_EQ(ondrivo_linear_eval(nullptr, 0.0, &out), -1);
}

// A failure, then create: create clears the text, and the empty text reports 1 byte, the null
// written over the 'z's.
TEST(LastError, CreateClearsAndEmptyTextIsOneByte) {
    fail_something();
    Linear lin;
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    EXPECT_EQ(ondrivo_last_error(buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "");
}

TEST(LastError, SizeQueryAndTruncationAtAByteBoundary) {
    Linear lin;
    double out = 42.0;
    ASSERT_EQ(ondrivo_linear_eval(lin.handle, 0.5, &out), -1);
    EXPECT_EQ(out, 42.0);
    // A null buffer writes nothing and returns the full size, 47, whatever capacity is passed.
    EXPECT_EQ(ondrivo_last_error(nullptr, 0), 47u);
    EXPECT_EQ(ondrivo_last_error(nullptr, 10), 47u);

    char buffer[10];
    EXPECT_EQ(ondrivo_last_error(buffer, sizeof buffer), 47u);
    // Ten bytes hold nine characters and the null: "Interpola".
    EXPECT_STREQ(buffer, "Interpola");

    char one[1] = {'z'};
    EXPECT_EQ(ondrivo_last_error(one, 1), 47u);
    // Capacity 1 gets only the null, and the return still gives the full 47.
    EXPECT_EQ(one[0], '\0');

    char buffer0[2] = {'z', 'z'};
    EXPECT_EQ(ondrivo_last_error(buffer0, 0), 47u);  // capacity 0: nothing written
    EXPECT_EQ(buffer0[0], 'z');

    // Exactly 47 bytes holds the whole text with its null.
    char exact[47];
    EXPECT_EQ(ondrivo_last_error(exact, sizeof exact), 47u);
    EXPECT_STREQ(exact, not_fitted);
    // Reading never changes the text.
    EXPECT_EQ(last_error(), not_fitted);
}

TEST(LastError, FamilyNamesAreOneFunction) {
    using Fn = size_t (*)(char*, size_t);
    const Fn names[] = {ondrivo_linear_last_error,    ondrivo_quadratic_last_error,     ondrivo_cubic_spline_last_error,
                        ondrivo_hermite_last_error,   ondrivo_lagrange_last_error,      ondrivo_newton_last_error,
                        ondrivo_chebyshev_last_error, ondrivo_least_squares_last_error, ondrivo_rbf_last_error,
                        ondrivo_pchip_last_error,     ondrivo_akima_last_error,         ondrivo_steffen_last_error,
                        ondrivo_step_last_error};
    Linear lin;
    // The repeated abscissa 1 fails with a 25-character text, so each name must return 26.
    ASSERT_EQ(lin.fit({1, 0, 1}, {5, 6, 7}), -1);
    for (Fn fn : names) {
        char buffer[64];
        EXPECT_EQ(fn(buffer, sizeof buffer), 26u);
        EXPECT_STREQ(buffer, "x values must be distinct");
    }
    // In the shared library they are one address under fourteen names.
    void* base = library_symbol("ondrivo_last_error");
    ASSERT_NE(base, nullptr);
    for (const char* name : {"ondrivo_linear_last_error", "ondrivo_quadratic_last_error", "ondrivo_rbf_last_error",
                             "ondrivo_pchip_last_error", "ondrivo_akima_last_error", "ondrivo_steffen_last_error",
                             "ondrivo_step_last_error"}) {
        EXPECT_EQ(library_symbol(name), base) << name;
    }
}

// Failure sets the text; creating another handle clears it. Destroying a null handle or a real one
// leaves the last failure's text, and a successful fit clears it.
TEST(LastError, SuccessClearsDestroyAndReadingKeep) {
    Linear lin;
    ASSERT_EQ(lin.fit({0, 1}, {0}), -1);
    EXPECT_EQ(last_error(), "x and y must have the same length");
    {
        Linear other;  // create clears
        EXPECT_EQ(last_error(), "");
    }
    ASSERT_EQ(lin.fit({0, 1}, {0}), -1);
    ondrivo_linear_destroy(nullptr);
    void* doomed = ondrivo_linear_create();
    ASSERT_EQ(ondrivo_linear_fit(doomed, nullptr, 0, nullptr, 0), -1);
    ondrivo_linear_destroy(doomed);
    EXPECT_EQ(last_error(), "x_ptr and y_ptr must be non-null");
    ASSERT_EQ(lin.fit({0, 1}, {0, 1}), 0);
    EXPECT_EQ(last_error(), "");
}

// The text is per thread: the new thread starts empty, its own failure is seen only there, and the
// main thread keeps its earlier text.
TEST(LastError, EachThreadHasItsOwnText) {
    Linear lin;
    ASSERT_EQ(lin.fit({0, 1}, {0}), -1);
    std::string seen_before, seen_after;
    TestThread other([&] {
        seen_before = last_error();
        // This ASSERT returns only from the lambda run on the other thread.
        ASSERT_EQ(ondrivo_linear_fit(nullptr, nullptr, 0, nullptr, 0), -1);
        seen_after = last_error();
    });
    other.join();
    EXPECT_EQ(seen_before, "");
    EXPECT_EQ(seen_after, "linear handle is null");
    EXPECT_EQ(last_error(), "x and y must have the same length");
}

TEST(LinearFit, CopiesSortsAndKeepsEarlierFitOnFailure) {
    Linear lin;
    std::vector<double> x = {2, 0, 1}, y = {4, 0, 1};
    // Unsorted input is sorted with its y values: (0,0), (1,1), (2,4), so eval at 1.5 gives 1 +
    // 0.5 * 3 = 2.5.
    ASSERT_EQ(ondrivo_linear_fit(lin.handle, x.data(), 3, y.data(), 3), 0);
    EXPECT_EQ(x, (std::vector<double>{2, 0, 1}));  // the caller's arrays are untouched
    x = {9, 9, 9};                                  // and not retained
    double out = 0;
    ASSERT_EQ(ondrivo_linear_eval(lin.handle, 1.5, &out), 0);
    EXPECT_EQ(out, 2.5);
    // A repeated abscissa fails and the earlier fit stays, still giving 2.5.
    ASSERT_EQ(lin.fit({0, 0}, {1, 2}), -1);
    ASSERT_EQ(ondrivo_linear_eval(lin.handle, 1.5, &out), 0);
    EXPECT_EQ(out, 2.5);
    // A NaN at the end or in the middle, with x otherwise sorted or not, gives the NaN text and
    // keeps the fit.
    for (const std::vector<double>& bad : {std::vector<double>{0, -1, std::nan("")}, {1, std::nan(""), 0},
                                           {0, 1, std::nan("")}}) {
        EXPECT_EQ(lin.fit(bad, {10, 20, 30}), -1);
        EXPECT_EQ(last_error(), "x values must not be NaN");
        ASSERT_EQ(ondrivo_linear_eval(lin.handle, 1.5, &out), 0);
        EXPECT_EQ(out, 2.5);
    }
}

TEST(LinearEval, ValuesOfEvalAndEvalMany) {
    Linear lin;
    ASSERT_EQ(lin.fit({0, 1, 2}, {0, 1, 4}), 0);
    double out = 42;
    // Beyond the data the value is held at the end points: -5 gives y(0) = 0, 10 gives y(2) = 4;
    // 1.5 gives 1 + 0.5 * 3 = 2.5.
    const double cases[][2] = {{-5, 0}, {0.5, 0.5}, {1.5, 2.5}, {10, 4}};
    for (const auto& c : cases) {
        ASSERT_EQ(ondrivo_linear_eval(lin.handle, c[0], &out), 0);
        EXPECT_EQ(out, c[1]);
        EXPECT_EQ(last_error(), "");
    }
    const double q[] = {-1, 0.5, 3};
    double many[3] = {7, 7, 7};
    // The batch agrees: -1 clamps to 0 and 3 to 4.
    ASSERT_EQ(ondrivo_linear_eval_many(lin.handle, q, 3, many), 0);
    EXPECT_EQ(many[0], 0);
    EXPECT_EQ(many[1], 0.5);
    EXPECT_EQ(many[2], 4);
}

TEST(LinearFit, ExhaustedMemoryIsAFailureNotACrash) {
    Linear lin;
    const double x[] = {0};
    // Lengths no allocation can satisfy; the copy fails before any read.
    std::vector<size_t> lengths = {static_cast<size_t>(-1) / 2};  // longer than any array
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer stops the process where a real allocation fails.
    lengths.push_back(size_t{1} << 58);  // an array of 2^61 bytes
#endif
    // x has one element, so a huge length can only fail cleanly by failing to allocate.
    for (size_t huge : lengths) {
        EXPECT_EQ(ondrivo_linear_fit(lin.handle, x, huge, x, huge), -1);
        EXPECT_EQ(last_error(), "out of memory");
    }
}

}  // namespace
