// The calculus the families share: K! for the derivatives, the orientation
// rule every definite integral follows, and Gauss-Legendre quadrature for the
// global polynomials (Hermite, Newton, Lagrange), which it integrates exactly
// up to rounding.
//
// Orientation, in this order:
//   a or b is NaN   ->  NaN
//   a == b          ->  +0.0 (also for two equal infinities)
//   b < a           ->  -(the integral from b to a), the same bits negated
//   a < b           ->  the integral from a to b
//
// Gauss-Legendre with p points integrates every polynomial of degree up to
// 2p - 1 exactly. On [lo, hi], with half = 0.5*hi - 0.5*lo and
// mid = 0.5*lo + 0.5*hi (neither overflows for finite bounds), the rule is
//     half * (w_0 f(mid + half*x_0) + w_0 f(mid - half*x_0) + w_1 ... ),
// summed as
//     s = 0;  s = s + w_i * (f(mid - half*x_i) + f(mid + half*x_i))
//             for the node pairs i = 0 .. p/2 - 1, from the ends inwards;
//     s = s + w_mid * f(mid)   when p is odd;
//     result = half * s.
// The nodes x_i in (0, 1) are the roots of the Legendre polynomial P_p,
// found by Newton's method on its three-term recurrence from the initial
// guess cos(pi (i + 3/4) / (p + 1/2)), up to and including the first step
// below 1e-10; the weights are 2 / ((1 - x)(1 + x) P_p'(x)^2), both within
// a few ulps. A node costs O(p) per Newton step and two or three steps, so a
// rule of p points costs O(p^2) (a few ms for p = 1000), computed as it is
// used: nothing is stored and nothing allocated. An infinite bound gives an
// infinity or NaN.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/core_trait.hpp"

namespace ondrivo::detail {

// K! as a mantissa in [1, 2) times 2^exponent: m = m * j for j = 2 .. K,
// each product brought back into [1, 2) by an exact power of two.
struct ScaledFactorial {
    double mantissa = 1.0;
    long exponent = 0;
    double powers[3] = {1.0, 1.0, 1.0};  // 2^exponent in factors of at most 2^1023

    explicit ScaledFactorial(std::size_t k) noexcept {
        for (std::size_t j = 2; j <= k; ++j) {
            mantissa = mantissa * static_cast<double>(j);
            const int e = std::ilogb(mantissa);
            mantissa = std::ldexp(mantissa, -e);
            exponent += e;
        }
        long left = exponent;
        for (double& power : powers) {
            const long part = left < 1023 ? left : 1023;
            power = std::ldexp(1.0, static_cast<int>(part));
            left -= part;
        }
    }
    // K! * v: the one rounding of v * mantissa, then exact scalings (a
    // result beyond the range of doubles is infinite, whatever is left of
    // the exponent beyond 3 * 1023).
    double times(double v) const noexcept { return ((v * mantissa) * powers[0]) * powers[1] * powers[2]; }
};

// The orientation rule above is detail::oriented_integral of core_trait.hpp.

// The node pair i (0 nearest to the ends) of the rule with p points: the
// positive root x_i of P_p and the weight of +x_i and of -x_i alike;
// i < p / 2.
struct GaussLegendreNode {
    double x;
    double weight;
};
GaussLegendreNode gauss_legendre_node(std::size_t p, std::size_t i) noexcept;

// The weight of the middle node 0 of a rule with an odd number p of points.
double gauss_legendre_middle_weight(std::size_t p) noexcept;

// The rule with p >= 1 points applied to f on [lo, hi], as stated above.
template <class F>
double gauss_legendre(double lo, double hi, std::size_t p, F&& f) {
    const double half = 0.5 * hi - 0.5 * lo;
    const double mid = 0.5 * lo + 0.5 * hi;
    double s = 0.0;
    for (std::size_t i = 0; i < p / 2; ++i) {
        const GaussLegendreNode node = gauss_legendre_node(p, i);
        const double offset = half * node.x;
        s = s + node.weight * (f(mid - offset) + f(mid + offset));
    }
    if (p % 2 == 1) s = s + gauss_legendre_middle_weight(p) * f(mid);
    return half * s;
}

// The number of Gauss-Legendre points that integrate a polynomial with m
// coefficients (degree m - 1) exactly: ceil(m / 2), at least 1.
constexpr std::size_t gauss_legendre_points(std::size_t m) noexcept { return m / 2 + (m % 2 == 1 || m == 0 ? 1 : 0); }

}  // namespace ondrivo::detail
