#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/core_trait.hpp"
#include "tests/core_support.hpp"
#include "tests/dense_reference.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
using Matrix = std::vector<Vec>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The solution; on a failure (reported) a placeholder of the right length.
Vec solved(Matrix a, Vec b) {
    const std::size_t n = b.size();
    Result<Vec> r = solve_linear_system(std::move(a), std::move(b));
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? r.value() : Vec(n, -12345.0);
}

std::string failure(Matrix a, Vec b) {
    Result<Vec> r = solve_linear_system(std::move(a), std::move(b));
    EXPECT_FALSE(r.ok());
    return std::string(r.message());
}

TEST(DenseSolver, SolvesSmallSystemsExactly) {
    struct Case {
        Matrix a;
        Vec b, x;
    };
    const Case cases[] = {
        {{{2}}, {4}, {2}},
        {{{0, 1}, {1, 0}}, {3, 5}, {5, 3}},  // column 0 exchanges the rows
        {{{1, 1}, {-1, 1}}, {2, 0}, {1, 1}},
        {{{4, 6}, {6, 14}}, {16, 34}, {1, 2}},
        {{}, {}, {}},  // n = 0: nothing to solve, nothing fails
    };
    for (const Case& c : cases) EXPECT_EQ(solved(c.a, c.b), c.x);
}

TEST(DenseSolver, RefusesAPivotBelowTheAbsoluteThresholdAtItsColumn) {
    struct Case {
        Matrix a;
        const char* text;
    };
    const Case cases[] = {
        {{{1, 2}, {2, 4}}, "Singular matrix near pivot 1"},  // row 1 pivots, then A[1][1] = 0
        {{{1e-13}}, "Singular matrix near pivot 0"},         // regular, but below 1e-12
        {{{0, 0}, {0, 0}}, "Singular matrix near pivot 0"},
        {{{std::nextafter(1e-12, 0.0)}}, "Singular matrix near pivot 0"},
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, "Singular matrix near pivot 2"},  // the last column is tested too
        {{{1e-13, 1}, {nan, 1}}, "Singular matrix near pivot 0"},  // a NaN entry never becomes the pivot
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.a, Vec(c.a.size(), 1.0)), c.text);
}

TEST(DenseSolver, PassesAPivotOfExactlyTheThresholdAndANaNPivot) {
    EXPECT_EQ(solved({{1e-12}}, {1.0}), Vec{1.0 / 1e-12});
    EXPECT_EQ(solved({{-1e-12}}, {1.0}), Vec{1.0 / -1e-12});
    EXPECT_TRUE(std::isnan(solved({{nan}}, {1.0})[0]));
    // A NaN current choice is never replaced: taking the 1e-13 row instead
    // would fail at column 0.
    const Vec x = solved({{nan, 0}, {1e-13, 1}}, {1, 1});
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
}

TEST(DenseSolver, TiesKeepTheEarlierRow) {
    // Row 0 as pivot gives x0 = (1.1 - 0.3*x1) / 1; row 1 would give
    // (0.2 - 0.2*x1) / -1, which rounds differently.
    const Vec x = solved({{1, 0.3}, {-1, 0.2}}, {1.1, 0.2});
    const double x1 = (0.2 + 1.1) / (0.2 + 0.3);
    EXPECT_SAME_BITS((1.1 - 0.3 * x1) / 1.0, x[0]);
    EXPECT_SAME_BITS(0.32000000000000006, x[0]);
    EXPECT_SAME_BITS(x1, x[1]);
}

TEST(DenseSolver, UpdatesRowsWithAZeroFactorSoNonFiniteValuesFlow) {
    // f = 0 for row 1, and 1 - inf*0 is NaN: the row is updated all the same.
    const Vec x = solved({{1, inf}, {0, 1}}, {1, 1});
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_EQ(solved({{2, 1}, {1, 3}}, {inf, 1}), (Vec{inf, -inf}));  // infinities are no failure
}

// Random systems, dense reals and small integers (many ties and singular
// ones), against the plain transcription, bit for bit.
TEST(DenseSolver, EqualsThePlainEliminationBitForBit) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> real(-10.0, 10.0);
    std::uniform_int_distribution<int> small(-2, 2);
    int singular = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t n = 1 + static_cast<std::size_t>(trial % 13) + (trial % 50 == 0 ? 40 : 0);
        const bool integers = trial % 2 == 1;
        Matrix a(n, Vec(n));
        Vec b(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (double& v : a[i]) v = integers ? small(rng) : real(rng);
            b[i] = real(rng);
        }
        const testing::ReferenceSolution expected = testing::reference_solve(a, b);
        Result<Vec> r = solve_linear_system(a, b);
        if (expected.singular_column) {
            ++singular;
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.message(), "Singular matrix near pivot " + std::to_string(*expected.singular_column));
        } else {
            ASSERT_TRUE(r.ok()) << r.message();
            EXPECT_SAME_BITS_ALL(expected.x, r.value());
        }
    }
    EXPECT_GT(singular, 10);  // the failing path was exercised
}

TEST(DenseSizes, CountsOnlyWhatOneArrayOfDoublesCanHold) {
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(detail::doubles_count(3, 3), 9u);
    EXPECT_EQ(detail::doubles_count(2, 5, 1), 11u);
    EXPECT_EQ(detail::doubles_count(0, max), 0u);
    EXPECT_EQ(detail::doubles_count(1 << 20, 1 << 20), std::size_t{1} << 40);
    // Each of these overflows, or exceeds any array of doubles, and throws
    // before a single byte is requested.
    struct Case {
        std::size_t a, b, c;
    };
    const Case too_large[] = {
        {std::size_t{1} << 32, std::size_t{1} << 32, 0},  // n*n wraps to 0
        {std::size_t{1} << 31, std::size_t{1} << 31, 0},  // 2^62 doubles
        {std::size_t{1} << 30, std::size_t{1} << 30, 0},  // 2^60 doubles, 2^63 bytes
        {2, max / 2, 1},                                  // 2d + 1 for the largest d
        {1, max, 1},                                      // d + 1 wraps to 0
        {max, max, max},
    };
    for (const Case& c : too_large) EXPECT_THROW(detail::doubles_count(c.a, c.b, c.c), std::bad_alloc);
}

}  // namespace
}  // namespace ondrivo
