// Cubic spline interpolation with not-a-knot end conditions: one cubic per
// interval, twice continuously differentiable, with the third derivative
// also continuous across the second and the second-to-last knot. Three
// points give the one parabola through them, two the straight line. Outside
// the knots the first and last pieces extrapolate.
//
// fit       O(n) time and memory: one tridiagonal solve (Thomas algorithm,
//           no pivoting) for half the second derivatives at the inner knots.
// eval      O(1) on an equally spaced grid, O(log n) by bisection.
// eval_many O(n + m) for a non-decreasing batch of m queries (forward
//           cursor), O(m) on an equally spaced grid, O(m log n) by
//           bisection in blocks otherwise; allocates nothing.
//
// Calculus. Derivatives are those of the piece eval selects, query by query
// (also in derivative_many, also for order 0, on every path; the end pieces
// extrapolate), in the nested form of the value, t = q - x_start:
// order 1 ((3d)*t + 2c)*t + b, order 2 (6d)*t + 2c, order 3 6d, higher
// orders 0, NaN at NaN. The integral from a to b adds, left to right, each
// selected piece's antiderivative F(t) = ((((d*0.25)*t + c/3)*t + b*0.5)*t + a)*t
// (0 at x_start) taken as F(v - x_start) - F(u - x_start) over its part
// [u, v] of [a, b]; exact for cubic data, to rounding. O(log n) plus one term
// per piece met.
//
// Well conditioned for strictly increasing knots: the system is strictly
// diagonally dominant, also in its not-a-knot rows. Its rows scale with the
// spacings, so knots whose spacings differ by many orders of magnitude lose
// accuracy in the end rows; no pivot is tested, and a zero or non-finite
// denominator yields non-finite pieces, not an error.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "cubic_pieces.hpp"

namespace ondrivo {

class CubicSplineCore {
public:
    CubicSplineCore() noexcept = default;

    // Takes over x and reads y, which the pieces absorb; x must be strictly
    // increasing, with at least 2 points.
    Status fit(std::vector<double> x, std::span<const double> y);
    Status fit(std::vector<double> x, std::vector<double> y) { return fit(std::move(x), std::span<const double>(y)); }
    bool is_fitted() const noexcept { return cubic_.fitted(); }
    bool accepts(double) const noexcept { return cubic_.fitted(); }
    Result<double> eval(double q) const noexcept;
    bool try_eval(double q, double& out) const noexcept;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;

    // The knots, as the last successful fit took them, and their number.
    std::span<const double> x_values() const noexcept { return cubic_.x(); }
    std::size_t size() const noexcept { return cubic_.x().size(); }
    // n - 1 pieces; piece i covers [x[i], x[i+1]].
    std::span<const SplineSegment> segments() const noexcept { return cubic_.segments(); }
    // The number of pieces, or the not-fitted failure.
    Result<std::size_t> num_segments() const noexcept { return cubic_.num_segments(); }
    std::optional<double> uniform_inv_step() const noexcept { return cubic_.inv_step(); }

private:
    detail::CubicPieces cubic_;
};

static_assert(Interpolator<CubicSplineCore> && Calculus<CubicSplineCore>);

}  // namespace ondrivo
