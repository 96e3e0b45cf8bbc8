#include "core/cubic_spline_core.hpp"

#include <utility>

namespace ondrivo {

namespace {

constexpr const char* too_few_text = "Cubic spline interpolation requires at least 2 data points";

// Half the second derivatives c[0 .. n-1] at the knots for n >= 4, from the
// spacings h and the divided differences delta. The inner values solve the
// m = n - 2 rows
//   h[r] c[r] + 2 (h[r] + h[r+1]) c[r+1] + h[r+1] c[r+2] = 3 (delta[r+1] - delta[r]),
// where the not-a-knot conditions (equal third derivatives on pieces 0 and
// 1, and on pieces n-3 and n-2) eliminate c[0] from the first row and c[n-1]
// from the last:
//   row 0    diagonal (h0 + h1)(h0 + 2 h1) / h1 = (2 h1^2 + 3 h0 h1 + h0^2) / h1,
//            super-diagonal (h1^2 - h0^2) / h1
//   row m-1  sub-diagonal (a^2 - b^2) / a, diagonal (2 a^2 + 3 a b + b^2) / a,
//            with a = h[n-3], b = h[n-2]
// Sums are added from left to right, 2 h^2 is 2 * (h * h) and 3 h0 h1 is
// (3 * h0) * h1. The Thomas sweep runs without pivoting: for strictly
// increasing knots the rows are strictly diagonally dominant. The end
// values follow from the same conditions.
void not_a_knot_curvatures(std::span<const double> h, std::span<const double> delta, std::span<double> c) {
    const std::size_t n = c.size();
    const std::size_t m = n - 2;
    std::vector<double> u_prime(m);
    std::vector<double> q_prime(m);

    const double h0 = h[0];
    const double h1 = h[1];
    const double g0 = (2.0 * (h1 * h1) + 3.0 * h0 * h1 + h0 * h0) / h1;  // (h0 + h1)(h0 + 2 h1) / h1
    const double u0 = (h1 * h1 - h0 * h0) / h1;
    u_prime[0] = u0 / g0;
    q_prime[0] = 3.0 * (delta[1] - delta[0]) / g0;

    const double a = h[n - 3];
    const double b = h[n - 2];
    for (std::size_t r = 1; r < m; ++r) {
        const bool last = r == m - 1;
        const double s = last ? (a * a - b * b) / a : h[r];
        const double g = last ? (2.0 * (a * a) + 3.0 * a * b + b * b) / a : 2.0 * (h[r] + h[r + 1]);
        const double q = 3.0 * (delta[r + 1] - delta[r]);
        const double w = 1.0 / (g - s * u_prime[r - 1]);
        if (!last) u_prime[r] = h[r + 1] * w;
        q_prime[r] = w * (q - q_prime[r - 1] * s);
    }

    // Back substitution: c[r+1] is the unknown of row r.
    c[m] = q_prime[m - 1];
    for (std::size_t r = m - 1; r-- > 0;) c[r + 1] = q_prime[r] - c[r + 2] * u_prime[r];

    c[0] = ((h0 + h1) * c[1] - h0 * c[2]) / h1;
    c[n - 1] = ((a + b) * c[n - 2] - b * c[n - 3]) / a;
}

}  // namespace

Status CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
    if (Status checked = detail::check_increasing_fit(x, y, 2, too_few_text); !checked) return checked;
    const std::size_t n = x.size();

    std::vector<double> h(n - 1);
    std::vector<double> delta(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        delta[i] = (y[i + 1] - y[i]) / h[i];
    }
    std::vector<double> c(n, 0.0);  // two points: a straight line
    if (n == 3) {
        // The one parabola through three points.
        const double curvature = (delta[1] - delta[0]) / (h[0] + h[1]);
        c.assign(3, curvature);
    } else if (n >= 4) {
        not_a_knot_curvatures(h, delta, c);
    }

    std::vector<SplineSegment> segments(detail::checked_count<SplineSegment>(n - 1, 1));
    for (std::size_t i = 0; i + 1 < n; ++i) {
        segments[i] = {y[i], delta[i] - (2.0 * c[i] + c[i + 1]) * h[i] / 3.0, c[i],
                       (c[i + 1] - c[i]) / (3.0 * h[i]), x[i]};
    }
    // Nothing has changed so far; from here on nothing can fail.
    segments_ = std::move(segments);
    knots_.commit(std::move(x));
    return Status::success();
}

// Piece s at q: ((d*t + c)*t + b)*t + a with t = q - x_start. At and beyond
// the ends the end pieces extrapolate: piece 0 for q <= x[0], piece n-2 for
// q >= x[n-1], whatever segment the search found.
struct CubicSplineCore::Pieces {
    using Cursor = detail::LeftCursor;
    static constexpr double index_limit = detail::no_index_limit;

    const SplineSegment* segments;
    std::size_t last;
    double x_first, x_last;

    double piece(double q, std::size_t s) const noexcept {
        const SplineSegment& p = segments[s];
        const double t = q - p.x_start;
        return ((p.d * t + p.c) * t + p.b) * t + p.a;
    }
    double value(double q, std::size_t s) const noexcept {
        return piece(q, q <= x_first ? 0 : (q >= x_last ? last : s));
    }
};

CubicSplineCore::Pieces CubicSplineCore::pieces() const noexcept {
    const std::span<const double> x = knots_.x();
    return {segments_.data(), segments_.size() - 1, x.front(), x.back()};
}

Result<double> CubicSplineCore::eval(double q) const noexcept { return knots_.eval(*this, q); }

Status CubicSplineCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    return knots_.eval_many(*this, xs, out);
}

Result<std::size_t> CubicSplineCore::num_segments() const noexcept {
    if (!knots_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return segments_.size();
}

}  // namespace ondrivo
