// Cubic spline interpolation: one cubic per interval, twice continuously
// differentiable, under a condition at each end (SplineEnds):
//   not-a-knot (the default)  the third derivative also continuous across the
//                             second and the second-to-last knot; three
//                             points give the one parabola through them
//   first derivative v        the slope at that end is v
//   second derivative v       the second derivative at that end is v (v = 0:
//                             the natural spline)
//   periodic (both ends)      y[0] == y[n-1], and the first and second
//                             derivatives at x[0] equal those at x[n-1]
// With two points a not-a-knot or periodic end states the slope
// (y[1] - y[0]) / h there: two such ends give the straight line, one beside
// a derivative condition the cubic that meets both. Outside the knots the
// first and last pieces extrapolate; a periodic spline instead repeats with
// the period P = x[n-1] - x[0].
//
// fit       O(n) time and memory: one tridiagonal solve (Thomas algorithm,
//           no pivoting) for half the second derivatives at the knots; under
//           periodic ends the system is cyclic, solved by bordering in O(n).
// eval      O(1) on an equally spaced grid, O(log n) by bisection.
// eval_many O(n + m) for a non-decreasing batch of m queries (forward
//           cursor), O(m) on an equally spaced grid, O(m log n) by
//           bisection in blocks otherwise; allocates nothing.
//
// Periodic queries. A query q below x[0] or above x[n-1] is first moved into
// the period, as q' = x[0] + r with r = fmod(q - x[0], P), and r += P when
// r < 0 (fmod is exact; q - x[0] and x[0] + r round once each). A query in
// [x[0], x[n-1]] (x[n-1] included) and NaN are never touched, so inside the
// knots a periodic spline gives the bits of the same pieces without the
// wrap; +-inf give NaN. A batch is wrapped in chunks on the stack and each
// chunk evaluated as a batch of its own (sorted chunks by the cursor).
//
// Calculus. Derivatives are those of the piece eval selects, query by query
// (also in derivative_many, also for order 0, on every path; the end pieces
// extrapolate), in the nested form of the value, t = q - x_start:
// order 1 ((3d)*t + 2c)*t + b, order 2 (6d)*t + 2c, order 3 6d, higher
// orders 0, NaN at NaN. The integral from a to b adds, left to right, each
// selected piece's antiderivative F(t) = ((((d*0.25)*t + c/3)*t + b*0.5)*t + a)*t
// (0 at x_start) taken as F(v - x_start) - F(u - x_start) over its part
// [u, v] of [a, b]; exact for cubic data, to rounding. O(log n) plus one term
// per piece met. A periodic spline integrates [a, b] inside the knots the
// same way; otherwise as the part up to the end of a's period, whole
// periods times the integral over one period (kept by the fit), and the
// part of b's period, bounds at +-inf giving NaN.
//
// Well conditioned for strictly increasing knots: the system is strictly
// diagonally dominant, also in its not-a-knot rows and its cyclic rows. Its
// rows scale with the spacings, so knots whose spacings differ by many
// orders of magnitude lose accuracy in the end rows; no pivot is tested, and
// a zero or non-finite denominator yields non-finite pieces, not an error.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "cubic_pieces.hpp"

namespace ondrivo {

// The condition at one end of the spline: the not-a-knot condition (the
// third derivative continuous across the second knot from that end), a
// given first or second derivative there, or periodic (both ends: value,
// first and second derivatives continuous across the period).
enum class SplineEndKind { not_a_knot, first_derivative, second_derivative, periodic };

struct SplineEnd {
    SplineEndKind kind = SplineEndKind::not_a_knot;
    double value = 0.0;  // the derivative's value, for the two derivative kinds
    friend bool operator==(const SplineEnd&, const SplineEnd&) = default;
};

struct SplineEnds {
    SplineEnd left;
    SplineEnd right;
    friend bool operator==(const SplineEnds&, const SplineEnds&) = default;
};

class CubicSplineCore {
public:
    CubicSplineCore() noexcept = default;
    // A spline under other end conditions. Periodic must be both ends' kind
    // or neither's, else "periodic end conditions must be set at both ends";
    // the derivative kinds take any value.
    static Result<CubicSplineCore> create(SplineEnds ends);
    const SplineEnds& ends() const noexcept { return ends_; }

    // Takes over x and reads y, which the pieces absorb; x must be strictly
    // increasing, with at least 2 points, and for a periodic spline y[0] must
    // equal y[n-1] (else "y[0] must equal y[-1] for a periodic spline"; NaN
    // fails it), checked in that order. A failed fit changes nothing.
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
    bool periodic() const noexcept { return ends_.left.kind == SplineEndKind::periodic; }
    // q moved into the period when it lies outside the knots (see the head
    // comment); q itself otherwise, and on a spline not fitted.
    double in_period(double q) const noexcept;
    template <class Batch>
    Status in_period_batch(std::span<const double> xs, std::span<double> out, const Batch& batch) const;
    double integrate_periodic(double a, double b) const noexcept;

    SplineEnds ends_{};
    detail::CubicPieces cubic_;
    double period_integral_ = 0.0;  // over [x[0], x[n-1]], for a periodic fit
    // The interval outside which try_eval moves a query into the period:
    // [x[0], x[n-1]] of a fitted periodic spline, the whole line otherwise.
    double wrap_below_ = -std::numeric_limits<double>::infinity();
    double wrap_above_ = std::numeric_limits<double>::infinity();
};

static_assert(Interpolator<CubicSplineCore> && Calculus<CubicSplineCore>);

}  // namespace ondrivo
