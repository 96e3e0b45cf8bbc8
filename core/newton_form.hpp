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
//
// Derivatives (the generalized Horner scheme): the nested evaluation carries
// the Taylor terms d_j = p^(j)(q) / j! of the partial polynomials along,
// j = 0 .. K for the K-th derivative. With t = q - z[k-1] at the step of
// coefficient k - 1 (k = m-1 down to 1, step s = m - k = 1 .. m-1):
//     d_j = d_j * t + d_{j-1}   for j = min(s, K) down to 1, except
//     d_s = d_{s-1}             where j = s (the term's first step: a copy),
//     d_0 = d_0 * t + c[k-1],
// from d_0 = c[m-1]; then p^(K)(q) = K! * d_K. The chain of d_0 is the
// nested evaluation itself. Only the terms that still reach d_K are
// updated: after step s, with r = m-1-s steps left, those with j >= K - r.
// K! is formed as 2 * 3 * ... * K with its binary exponent kept apart (a
// mantissa in [1, 2) and an exponent), so it never overflows; it is exact
// up to 22!, and K! * d_K is then the one rounding of the product wherever
// that is normal. Orders
// K >= m give 0 (the degree is at most m - 1). O(m K) per query.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/calculus.hpp"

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

// The first step after which a term j >= 1 is still updated: the window of
// step s (see the head comment) is lo(s) .. min(s, K).
inline std::size_t derivative_window_low(std::size_t m, std::size_t order, std::size_t s) noexcept {
    const std::size_t left = m - 1 - s;  // steps after this one
    return order > left ? order - left : 0;
}

// The K-th derivative (1 <= K < m) at B queries side by side, with the
// terms d_j of lane b at terms[j * B + b] (K + 1 rows of B).
template <std::size_t B>
inline void newton_form_derivative_block(const double* z, const double* c, std::size_t m, std::size_t order,
                                         const ScaledFactorial& factorial, const double* q, double* out,
                                         double* terms) noexcept {
    double qs[B];  // read first: out may be the same memory as q
    for (std::size_t b = 0; b < B; ++b) {
        qs[b] = q[b];
        terms[b] = c[m - 1];
    }
    for (std::size_t s = 1; s < m; ++s) {
        const std::size_t k = m - s;
        const std::size_t lo = derivative_window_low(m, order, s);
        const std::size_t hi = s < order ? s : order;
        const double node = z[k - 1];
        double t[B];
        for (std::size_t b = 0; b < B; ++b) t[b] = qs[b] - node;
        std::size_t j = hi;
        if (j == s) {  // the term's first step
            for (std::size_t b = 0; b < B; ++b) terms[j * B + b] = terms[(j - 1) * B + b];
            --j;
        }
        for (; j >= 1 && j >= lo; --j) {
            double* dj = terms + j * B;
            const double* below = terms + (j - 1) * B;
            for (std::size_t b = 0; b < B; ++b) dj[b] = dj[b] * t[b] + below[b];
        }
        if (lo == 0) {
            const double coefficient = c[k - 1];
            for (std::size_t b = 0; b < B; ++b) terms[b] = terms[b] * t[b] + coefficient;
        }
    }
    for (std::size_t b = 0; b < B; ++b) out[b] = factorial.times(terms[order * B + b]);
}

// The orders 1 to 3 of every query, their terms in vector registers (the
// vector width chosen at run time, core/simd.hpp): the same operations per
// query as newton_form_derivative_block, at every width. Defined in
// newton_form.cpp; xs and out may be the same memory.
void newton_form_low_derivatives(std::span<const double> z, std::span<const double> c, std::size_t order,
                                 const ScaledFactorial& factorial, std::span<const double> xs,
                                 std::span<double> out) noexcept;

// The order-th derivative of the Newton form at every query (order 0: the
// values, as newton_form_values gives them); xs and out have the same length
// (they may be the same memory) and c is not empty. Orders 1 to 3 keep their
// terms in vector registers; the terms of higher orders live on the stack, eight
// queries at a time up to order 127, one query at a time up to order 1023;
// a higher order (only for more than 1024 coefficients) takes one heap
// array of order + 1 terms for the call, the only allocation, which may
// throw std::bad_alloc.
inline void newton_form_derivatives(std::span<const double> z, std::span<const double> c, std::size_t order,
                                    std::span<const double> xs, std::span<double> out) {
    const std::size_t m = c.size();
    const std::size_t n = xs.size();
    if (order == 0) {
        newton_form_values(z, c, xs, out);
        return;
    }
    if (order >= m) {
        for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
        return;
    }
    const ScaledFactorial factorial(order);
    if (order <= 3) return newton_form_low_derivatives(z, c, order, factorial, xs, out);
    constexpr std::size_t stack_terms = 1024;
    constexpr std::size_t block = 8;
    double terms[stack_terms];
    std::size_t i = 0;
    if ((order + 1) * block <= stack_terms) {
        for (; i + block <= n; i += block) {
            newton_form_derivative_block<block>(z.data(), c.data(), m, order, factorial, xs.data() + i,
                                                out.data() + i, terms);
        }
    }
    if (i == n) return;
    std::vector<double> heap;
    double* single = terms;
    if (order + 1 > stack_terms) {
        heap.resize(order + 1);
        single = heap.data();
    }
    for (; i < n; ++i) {
        newton_form_derivative_block<1>(z.data(), c.data(), m, order, factorial, xs.data() + i, out.data() + i,
                                        single);
    }
}

inline double newton_form_derivative(std::span<const double> z, std::span<const double> c, std::size_t order,
                                     double q) {
    double value;
    newton_form_derivatives(z, c, order, std::span<const double>(&q, 1), std::span<double>(&value, 1));
    return value;
}

}  // namespace ondrivo::detail
