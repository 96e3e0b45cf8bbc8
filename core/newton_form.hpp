// The Newton form of a polynomial, shared by the Newton and the Hermite cores:
//
//     p(q) = c[0] + c[1](q - z[0]) + c[2](q - z[0])(q - z[1]) + ...
//                 + c[m-1](q - z[0])...(q - z[m-2])
//
// over m nodes z and m coefficients c. The Hermite core's nodes are its
// abscissae taken twice each.
//
// Divided differences in place: one array holds a column of the table at a
// time, and column j overwrites column j-1 from the bottom up, so that
// c[r-1] still holds the entry of column j-1 when row r of column j reads it.
// Rows r < j of a column are never read again, and c[j] is final once column
// j is done. O(m^2) time, O(1) memory beyond the array.
//
// Nested evaluation from the highest coefficient, one rounding per operation:
//     g = c[m-1];  g = g * (q - z[k-1]) + c[k-1]  for k = m-1 down to 1.
// A block of B queries walks the coefficients once, the B chains side by side;
// each query sees exactly the operations of a single evaluation, so a block
// gives the single values bit for bit, whatever B.
#pragma once

#include <cstddef>
#include <span>

namespace ondrivo::detail {

// Turns column `first - 1` of the divided-difference table over the nodes z
// (held in c, rows first-1 .. m-1 valid; first >= 1) into the diagonal
// c[k] = Q[k][k]: for j = first .. m-1, for r = m-1 down to j:
//     c[r] = (c[r] - c[r-1]) / (z[r] - z[r-j]).
// Equal nodes divide by zero and give infinities or NaN; nothing is read out
// of bounds whatever the values.
inline void divided_differences_in_place(std::span<const double> z, std::span<double> c,
                                         std::size_t first) noexcept {
    const std::size_t m = c.size();
    for (std::size_t j = first; j < m; ++j) {
        for (std::size_t r = m - 1; r >= j; --r) c[r] = (c[r] - c[r - 1]) / (z[r] - z[r - j]);
    }
}

// The value of the Newton form at B queries side by side; m >= 1.
template <std::size_t B>
inline void newton_form_block(const double* z, const double* c, std::size_t m, const double* q,
                              double* out) noexcept {
    double qs[B];  // read first: out may be the same memory as q
    double g[B];
    for (std::size_t j = 0; j < B; ++j) {
        qs[j] = q[j];
        g[j] = c[m - 1];
    }
    for (std::size_t k = m - 1; k > 0; --k) {
        const double node = z[k - 1];
        const double coefficient = c[k - 1];
        for (std::size_t j = 0; j < B; ++j) g[j] = g[j] * (qs[j] - node) + coefficient;
    }
    for (std::size_t j = 0; j < B; ++j) out[j] = g[j];
}

inline double newton_form_value(std::span<const double> z, std::span<const double> c, double q) noexcept {
    double value;
    newton_form_block<1>(z.data(), c.data(), c.size(), &q, &value);
    return value;
}

// out[i] = newton_form_value(z, c, xs[i]) for every i; xs and out have the
// same length (they may be the same memory) and c is not empty.
inline void newton_form_values(std::span<const double> z, std::span<const double> c, std::span<const double> xs,
                               std::span<double> out) noexcept {
    constexpr std::size_t block = 8;
    const std::size_t n = xs.size();
    std::size_t i = 0;
    for (; i + block <= n; i += block) {
        newton_form_block<block>(z.data(), c.data(), c.size(), xs.data() + i, out.data() + i);
    }
    for (; i < n; ++i) newton_form_block<1>(z.data(), c.data(), c.size(), xs.data() + i, out.data() + i);
}

}  // namespace ondrivo::detail
