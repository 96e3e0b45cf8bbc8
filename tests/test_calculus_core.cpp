#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/calculus.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(CalculusFactorial, ExactWhileRepresentableAndNeverOverflowing) {
    double plain = 1.0;
    for (std::size_t k = 0; k <= 22; ++k) {
        if (k >= 2) plain = plain * static_cast<double>(k);
        const detail::ScaledFactorial f(k);
        EXPECT_EQ(f.times(1.0), plain) << k;
        EXPECT_EQ(f.times(-0.375), -0.375 * plain) << k;  // one rounding
    }
    // 200! is about 2^1245: out of range alone, in range times 2^-1000.
    const detail::ScaledFactorial big(200);
    EXPECT_EQ(big.exponent, 1245);
    const double scaled = big.times(std::ldexp(1.0, -1000));
    EXPECT_NEAR(std::log(scaled), std::lgamma(201.0) - 1000.0 * std::log(2.0), 1e-12 * std::lgamma(201.0));
    EXPECT_EQ(big.times(1.0), inf);
    EXPECT_EQ(big.times(0.0), 0.0);
}

// The orientation rule, for an integral that records its bounds.
TEST(CalculusOrientation, NaNThenEmptyThenSwapped) {
    struct Case {
        double a, b, expected;
    };
    const auto length = [](double lo, double hi) { return (hi - lo) * 3.0; };
    const Case cases[] = {
        {nan, 1.0, nan}, {1.0, nan, nan}, {nan, nan, nan}, {2.0, 2.0, 0.0},  {-0.0, 0.0, 0.0},
        {inf, inf, 0.0}, {1.0, 2.5, 4.5}, {2.5, 1.0, -4.5}, {-inf, 0.0, inf}, {0.0, -inf, -inf},
    };
    for (const Case& c : cases) {
        EXPECT_SAME_BITS(c.expected, detail::oriented_integral(c.a, c.b, length)) << c.a << " " << c.b;
    }
}

// Every monomial up to degree 2p - 1 on [-1, 1] and on [0.5, 3], for small
// rules and a large one; the weights add up to 2 and the nodes are the
// roots of P_p.
TEST(CalculusGaussLegendre, ExactUpToDegree2pMinus1) {
    for (std::size_t p : {1u, 2u, 3u, 4u, 5u, 8u, 13u, 21u, 40u, 101u, 500u}) {
        std::vector<int> degrees;  // all up to 2p - 1 for the small rules, a few for the large ones
        for (int k = 0; k <= std::min(static_cast<int>(2 * p - 1), 80); k += p < 100 ? 1 : 13) degrees.push_back(k);
        for (int k : degrees) {
            const auto f = [k](double t) { return std::pow(t, k); };
            const double on_unit = detail::gauss_legendre(-1.0, 1.0, p, f);
            EXPECT_NEAR(on_unit, k % 2 == 1 ? 0.0 : 2.0 / (k + 1), 4e-15) << "p=" << p << " k=" << k;
            const double shifted = detail::gauss_legendre(0.5, 3.0, p, f);
            const double exact = (std::pow(3.0, k + 1) - std::pow(0.5, k + 1)) / (k + 1);
            EXPECT_NEAR(shifted, exact, 1e-14 * exact * std::sqrt(static_cast<double>(p))) << "p=" << p << " k=" << k;
        }
        double sum = p % 2 == 1 ? detail::gauss_legendre_middle_weight(p) : 0.0;
        for (std::size_t i = 0; i < p / 2; ++i) {
            const detail::GaussLegendreNode node = detail::gauss_legendre_node(p, i);
            sum += 2.0 * node.weight;
            ASSERT_GT(node.x, 0.0);
            ASSERT_LT(node.x, 1.0);
            if (i > 0) {
                ASSERT_LT(node.x, detail::gauss_legendre_node(p, i - 1).x);
            }
        }
        EXPECT_NEAR(sum, 2.0, 1e-14 * std::sqrt(static_cast<double>(p))) << "p=" << p;
    }
    EXPECT_EQ(detail::gauss_legendre_points(1), 1u);
    EXPECT_EQ(detail::gauss_legendre_points(2), 1u);
    EXPECT_EQ(detail::gauss_legendre_points(3), 2u);
    EXPECT_EQ(detail::gauss_legendre_points(8), 4u);
}

}  // namespace
}  // namespace ondrivo
