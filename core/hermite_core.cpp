/*
 * Fits the Hermite polynomial by building its divided-difference table over the doubled nodes in
 * one array of 2n entries, then stores the nodes and the table's diagonal as Newton-form
 * coefficients. The value, derivative and integral methods all read those two arrays through the
 * newton_form helpers. Each query method checks fitted_ first and returns the not-fitted error
 * before touching them. fit validates and computes into locals, so a failed call leaves any
 * earlier fit in place.
 */
#include "core/hermite_core.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "core/newton_form.hpp"

namespace ondrivo {

Status HermiteCore::fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
    const std::size_t n = x.size();
    // Lengths are checked before emptiness, so empty x with non-empty y reports a mismatch rather
    // than empty input.
    if (y.size() != n || dy.size() != n) {
        // The second count is a length that differs from n: the larger of
        // the two, unless that one equals n.
        const std::size_t larger = std::max(y.size(), dy.size());
        // Example: n = 3, y.size() = 3, dy.size() = 2 gives larger = 3, which equals n, so the
        // reported count is the minimum, 2.
        return InterpolationError::length_mismatch("x", "y/dy", n,
                                                   larger != n ? larger : std::min(y.size(), dy.size()));
    }
    if (n == 0) return InterpolationError::empty_input("x, y, and dy");
    // Keeps 2 * n from overflowing size_t on the next line.
    if (n > std::vector<double>().max_size() / 2) throw std::bad_alloc();
    const std::size_t m = 2 * n;

    std::vector<double> z(m);
    for (std::size_t i = 0; i < n; ++i) z[2 * i] = z[2 * i + 1] = x[i];

    // Column 0 of the table: Q[2i][0] = Q[2i+1][0] = y[i].
    std::vector<double> c(m);
    for (std::size_t i = 0; i < n; ++i) c[2 * i] = c[2 * i + 1] = y[i];
    // Column 1, bottom up so that c[r-1] still holds column 0:
    //   Q[2i+1][1] = dy[i],
    //   Q[2i][1]   = (Q[2i][0] - Q[2i-1][0]) / (z[2i] - z[2i-1])   for i >= 1.
    // Row 0 of column 1 is never read.
    for (std::size_t r = m - 1; r >= 1; --r) {
        // Trace for n = 2 (m = 4): r = 3 sets c[3] = dy[1]; r = 2 sets c[2] = (y1 - y0) / (x1 -
        // x0), since c[1] still holds y0; r = 1 sets c[1] = dy[0]. Going top down would overwrite
        // c[r-1] before it is read. The unsigned loop ends because m >= 2.
        c[r] = (r % 2 == 1) ? dy[r / 2] : (c[r] - c[r - 1]) / (z[r] - z[r - 1]);
    }
    // Columns 2 .. 2n-1: Q[r][j] = (Q[r][j-1] - Q[r-1][j-1]) / (z[r] - z[r-j]).
    detail::divided_differences_in_place(z, c, 2);

    // Nothing has changed so far; from here on nothing can fail.
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    dy_values_ = std::move(dy);
    doubled_nodes_ = std::move(z);
    coefficients_ = std::move(c);
    fitted_ = true;
    return Status::success();
}

Result<double> HermiteCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy_dy); }

bool HermiteCore::try_eval(double q, double& out) const noexcept {
    if (!fitted_) [[unlikely]] return false;
    out = detail::newton_form_value(doubled_nodes_, coefficients_, q);
    return true;
}

Status HermiteCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy_dy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    detail::newton_form_values(doubled_nodes_, coefficients_, xs, out);
    return Status::success();
}

Result<std::span<const double>> HermiteCore::coefficients_checked() const noexcept {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy_dy));
    return coefficients();
}

Result<double> HermiteCore::derivative(double q, std::size_t order) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy_dy));
    // Order 0 goes through the same value routine as try_eval, so it matches eval exactly.
    if (order == 0) return detail::newton_form_value(doubled_nodes_, coefficients_, q);
    return detail::newton_form_derivative(doubled_nodes_, coefficients_, order, q);
}

Status HermiteCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy_dy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    detail::newton_form_derivatives(doubled_nodes_, coefficients_, order, xs, out);
    return Status::success();
}

Result<double> HermiteCore::integrate(double a, double b) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy_dy));
    // The rule is sized from the 2n coefficient count, the number of terms of the degree 2n - 1
    // polynomial.
    const std::size_t points = detail::gauss_legendre_points(coefficients_.size());
    const auto p = [this](double t) { return detail::newton_form_value(doubled_nodes_, coefficients_, t); };
    return detail::oriented_integral(a, b,
                                     [&](double lo, double hi) { return detail::gauss_legendre(lo, hi, points, p); });
}

}  // namespace ondrivo
