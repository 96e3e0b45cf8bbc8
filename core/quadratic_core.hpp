// Piecewise quadratic interpolation through overlapping triplets of
// neighbouring points: triplet i is the parabola a + b*x + c*x^2 through the
// points i, i+1, i+2, solved at fit time by Cramer's rule in the raw
// abscissa. A query in [x[j], x[j+1]) takes triplet j-1 (whose middle point
// is the interval's left knot), clamped to the triplets there are; outside
// the knots the first and last parabolas extrapolate. The result passes
// through every point and is continuous, with a kink at the knots.
//
// fit       O(n): one closed-form 3x3 solve per triplet.
// eval      O(1) on an equally spaced grid, O(log n) by bisection.
// eval_many O(n + m) for a non-decreasing batch of m queries (a forward
//           counter of the knots passed), O(m) on an equally spaced grid,
//           O(m log n) by bisection in blocks otherwise; allocates nothing.
//
// Calculus. Derivatives are those of the triplet eval selects, query by
// query (also in derivative_many, also for order 0, on every path): order 1
// (2c)*q + b, order 2 2c, higher orders 0, NaN at NaN. The integral from a
// to b adds, left to right, the integral of each selected parabola over its
// part of [a, b] (the first below x[2], the last from x[n-2] on, both
// extrapolating): ((c/3 * h + p'(u) * 0.5) * h + p(u)) * h with h = v - u,
// p(u) = (c*u + b)*u + a and p'(u) = (2c)*u + b; exact for quadratic data,
// to rounding. O(log n) plus one term per knot interval met.
//
// Ill-conditioned far from zero: the coefficients are in the raw abscissa,
// so around x ~ 1e6 with unit spacing c*x^2 and b*x cancel to a few digits.
// A triplet whose Vandermonde determinant is below 1e-12 in absolute value
// (spacings around 1e-4 and below) is taken as degenerate and becomes the
// straight line through its first two points.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "piecewise.hpp"

namespace ondrivo {

class QuadraticCore {
public:
    QuadraticCore() noexcept = default;

    // Takes over x and reads y, which the triplets absorb; x must be strictly
    // increasing, with at least 3 points.
    Status fit(std::vector<double> x, std::span<const double> y);
    Status fit(std::vector<double> x, std::vector<double> y) { return fit(std::move(x), std::span<const double>(y)); }
    Result<double> eval(double q) const noexcept;
    bool try_eval(double q, double& out) const noexcept;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;

    bool is_fitted() const noexcept { return knots_.fitted(); }
    bool accepts(double) const noexcept { return knots_.fitted(); }
    // The number of knots.
    std::size_t size() const noexcept { return knots_.x().size(); }
    std::span<const double> x_values() const noexcept { return knots_.x(); }
    // 3 * (n - 2) values, [a0, b0, c0, a1, b1, c1, ...], one triple per triplet.
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    std::optional<double> uniform_inv_step() const noexcept { return knots_.inv_step(); }

private:
    friend class detail::Knots;
    // The triplets' parabolas, for the shared piecewise loop.
    struct Pieces;
    Pieces pieces() const noexcept;

    detail::Knots knots_;
    std::vector<double> coefficients_;
};

static_assert(Interpolator<QuadraticCore> && Calculus<QuadraticCore>);

}  // namespace ondrivo
