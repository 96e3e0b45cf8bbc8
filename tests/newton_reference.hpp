// The Newton form written out for the tests of the families that evaluate
// one (Newton, and Hermite over its doubled nodes).
#pragma once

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
