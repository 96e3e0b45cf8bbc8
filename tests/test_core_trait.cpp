/*
 * Checks, table by table, the text and helper functions this library exposes. It covers how each
 * InterpolationError kind spells its message and how that error becomes a failed Status or Result.
 * It also covers how doubles and counts are written as text, when a run of x values counts as
 * evenly spaced, and when a batch counts as sorted. Each test walks a fixed array of cases through
 * one loop and compares with exact equality, so a change in a single character or bit of a result
 * fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/core_trait.hpp"

namespace ondrivo {
namespace {

TEST(InterpolationError, EachKindComposesItsText) {
    struct Case {
        InterpolationError error;
        const char* text;
    };
    // The last length_mismatch case passes 0 and the largest 64-bit unsigned value, so both
    // lengths must print in full as plain digits.
    const Case cases[] = {
        {InterpolationError::not_fitted(hint::fit_xy), "Interpolator not fitted. Call fit(x, y) first."},
        {InterpolationError::not_fitted(hint::fit_xy_dy), "Interpolator not fitted. Call fit(x, y, dy) first."},
        {InterpolationError::not_fitted(hint::fit_y), "Interpolator not fitted. Call fit(y) first."},
        {InterpolationError::length_mismatch("x", "y", 3, 2), "x and y must have the same length (3 vs 2)"},
        {InterpolationError::length_mismatch("input", "output", 5, 4),
         "input and output must have the same length (5 vs 4)"},
        {InterpolationError::length_mismatch("x", "y/dy", 0, 18446744073709551615u),
         "x and y/dy must have the same length (0 vs 18446744073709551615)"},
        {InterpolationError::empty_input("x, y, and dy"), "x, y, and dy cannot be empty"},
        {InterpolationError::not_distinct("x values"), "x values must be distinct"},
        {InterpolationError::custom("epsilon must be positive"), "epsilon must be positive"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(InterpolationError, BecomesAFailedStatusWithItsText) {
    // An InterpolationError converts directly to a Status on assignment, and the failed Status
    // carries the same composed text.
    Status status = InterpolationError::empty_input("x and y");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "x and y cannot be empty");
    // A Result built from such a Status reports failure and passes the message through unchanged.
    Result<double> result = Status(InterpolationError::not_fitted(hint::fit_y));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.message(), "Interpolator not fitted. Call fit(y) first.");
}

TEST(InterpolationError, NotFittedKeepsItsFixedTextWithoutComposing) {
    // Each not_fitted hint must reach the Status as its prebuilt message pointer, while message()
    // still yields the fixed prefix followed by the hint.
    for (const NotFittedHint* h : {&hint::fit_xy, &hint::fit_xy_dy, &hint::fit_y}) {
        Status status = InterpolationError::not_fitted(*h);
        EXPECT_EQ(status.static_text(), h->message);  // the very pointer: nothing was allocated
        EXPECT_EQ(status.message(), "Interpolator not fitted. " + std::string(h->hint));
    }
    // Composed errors keep no static text, so static_text() is null and take_message() hands over
    // the built string.
    Status composed = InterpolationError::empty_input("x and y");
    EXPECT_EQ(composed.static_text(), nullptr);
    EXPECT_EQ(composed.take_message(), "x and y cannot be empty");
}

TEST(NumberText, ShortestRoundTripWithoutExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::string text;
    };
    // The value 1/3 yields sixteen threes, the shortest digits that read back as the same double.
    // The value 5e-324 needs 323 zeros after the point before its 5. NaN of either sign prints
    // without a sign, while zeros and infinities keep theirs.
    const Case cases[] = {
        {2.0, "2"},
        {-2.0, "-2"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {123456.789, "123456.789"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
        {5e-324, "0." + std::string(323, '0') + "5"},
        // Large magnitudes: the shortest digits, padded with zeros, never the
        // digits of the exact binary value.
        {9007199254740992.0, "9007199254740992"},  // 2^53
        {9007199254740994.0, "9007199254740994"},
        {1.8014398509481984e16, "18014398509481984"},  // 2^54
        {8.142329941149734e19, "81423299411497340000"},
        {-2.936153709987641e19, "-29361537099876410000"},
        {1e23, "100000000000000000000000"},
        {1.2345e100, "12345" + std::string(96, '0')},
        {-1e300, "-1" + std::string(300, '0')},
        {123.456e-10, "0.0000000123456"},
    };
    // Streaming the expected text names the failing case, since every case shares this one line.
    for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
    // The largest double: its 17 shortest digits, then zeros, 309 digits in all.
    EXPECT_EQ(number_text(std::numeric_limits<double>::max()), "17976931348623157" + std::string(292, '0'));
    EXPECT_EQ(number_text(-std::numeric_limits<double>::max()), "-17976931348623157" + std::string(292, '0'));
}

TEST(NumberText, FixedDecimalsRoundTheExactValueTiesToEven) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // The value 0.125 lies exactly between 0.12 and 0.13 and goes to the even 0.12, and 0.375 goes
    // to 0.38. The values 2.675 and 1.005 round down because their stored doubles sit slightly
    // below the written values. The value 0.99999 at four decimals carries into 1.0000.
    const Case cases[] = {
        {1.0, 4, "1.0000"},
        {1.5, 4, "1.5000"},
        {0.0, 2, "0.00"},
        {2.0, 2, "2.00"},
        {-0.0, 2, "-0.00"},
        {3.5, 2, "3.50"},
        {0.125, 2, "0.12"},    // exactly halfway: to even
        {0.375, 2, "0.38"},    // exactly halfway: to even
        {2.675, 2, "2.67"},    // the double lies below 2.675
        {1.005, 2, "1.00"},    // the double lies below 1.005
        {0.99999, 4, "1.0000"},
        {-1.23456, 4, "-1.2346"},
        {1e21, 2, "1000000000000000000000.00"},
        {std::numeric_limits<double>::quiet_NaN(), 4, "NaN"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.text;
}

TEST(NumberText, CountsArePlainDigits) {
    EXPECT_EQ(count_text(0), "0");
    EXPECT_EQ(count_text(120), "120");
    // The largest 64-bit unsigned value must come out as all twenty of its digits.
    EXPECT_EQ(count_text(18446744073709551615u), "18446744073709551615");
}

TEST(UniformInvStep, DetectsEqualSpacingWithinTolerance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double h = 0.1;
    struct Case {
        std::vector<double> x;
        std::optional<double> inv_step;
    };
    // Spacing 0.5 gives an inverse step of 2.0. With h = 0.1 the tolerance is 1e-11 plus 2^-52,
    // about 1.0000222e-11, so an offset of 0.9e-11 on the third point passes and 1.1e-11 fails.
    const Case cases[] = {
        {{0.0, 0.5, 1.0, 1.5}, 2.0},
        {{0.0, 1.0, 3.0}, std::nullopt},
        {{0.0, 1.0}, std::nullopt},  // fewer than three points
        {{0.0}, std::nullopt},
        {{}, std::nullopt},
        {{0.0, 0.1, 0.2, 0.30000000000000004}, 1.0 / (0.1 - 0.0)},
        // deviations just inside and just outside 1e-10*h + 2^-52
        {{0.0, h, 2 * h + 0.9e-11}, 1.0 / h},
        {{0.0, h, 2 * h + 1.1e-11}, std::nullopt},
        {{1.0, 0.0, -1.0}, std::nullopt},  // h <= 0
        {{0.0, inf, inf}, std::nullopt},   // h infinite
        {{nan, 1.0, 2.0}, std::nullopt},   // h NaN
        {{0.0, 1.0, nan, 3.0}, 1.0},       // a NaN deviation does not count
    };
    for (const Case& c : cases) {
        const std::optional<double> got = uniform_inv_step(c.x);
        // ASSERT ends the test on a presence mismatch, so the dereferences below never touch an
        // empty optional.
        ASSERT_EQ(got.has_value(), c.inv_step.has_value()) << ::testing::PrintToString(c.x);
        if (got) {
            // The comparison is exact, so the returned value must match the table's reciprocal bit
            // for bit.
            EXPECT_EQ(*got, *c.inv_step);
        }
    }
}

TEST(IsSortedBatch, NonDecreasingAndNaNRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> xs;
        bool sorted;
    };
    // Because -0.0 and 0.0 compare equal, alternating them still counts as non-decreasing. A lone
    // NaN passes, but a NaN beside any number fails in either order.
    const Case cases[] = {
        {{}, true},
        {{nan}, true},
        {{1.0, 1.0, 2.0}, true},
        {{-0.0, 0.0, -0.0}, true},
        {{2.0, 1.0}, false},
        {{1.0, nan}, false},
        {{nan, 1.0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_sorted_batch(c.xs), c.sorted) << ::testing::PrintToString(c.xs);
}

}  // namespace
}  // namespace ondrivo
