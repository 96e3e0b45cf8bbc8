// The Newton form written out for the tests of the families that evaluate
// one (Newton, and Hermite over its doubled nodes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ondrivo::testing {

// The nested form of coefficients c over nodes z at t, one rounding per
// line: g = c[m-1], then g = g * (t - z[k-1]) + c[k-1] for k = m-1 .. 1.
inline double newton_nested_value(const std::vector<double>& z, const std::vector<double>& c, double t) {
    double g = c.back();
    for (std::size_t k = c.size() - 1; k >= 1; --k) {
        const double factor = t - z[k - 1];
        const double product = g * factor;
        g = product + c[k - 1];
    }
    return g;
}

}  // namespace ondrivo::testing

namespace ondrivo::testing {

// The order-th derivative (1 <= order < c.size()) of the Newton form by the
// generalized Horner scheme, every term carried to the end, one rounding per
// line: d_0 = c[m-1]; at the step of coefficient k - 1 (k = m-1 .. 1, step
// s = m - k) with t = q - z[k-1]: d_j = d_j * t + d_{j-1} for j = min(s,
// order) .. 1, where the term's first step (j = s) is the copy d_s = d_{s-1};
// then d_0 = d_0 * t + c[k-1]. The result is d_order * order!, the
// factorial an exact double up to 22!.
inline double newton_nested_derivative(const std::vector<double>& z, const std::vector<double>& c,
                                       std::size_t order, double t) {
    const std::size_t m = c.size();
    std::vector<double> d(order + 1, 0.0);
    d[0] = c[m - 1];
    for (std::size_t s = 1; s < m; ++s) {
        const std::size_t k = m - s;
        const double factor = t - z[k - 1];
        for (std::size_t j = std::min(s, order); j >= 1; --j) {
            if (j == s) {
                d[j] = d[j - 1];
            } else {
                const double product = d[j] * factor;
                d[j] = product + d[j - 1];
            }
        }
        const double product = d[0] * factor;
        d[0] = product + c[k - 1];
    }
    double factorial = 1.0;
    for (std::size_t j = 2; j <= order; ++j) factorial = factorial * static_cast<double>(j);
    return d[order] * factorial;
}

}  // namespace ondrivo::testing
