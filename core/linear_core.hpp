// Piecewise linear interpolation that holds the end values outside the data.
//
// fit       O(n) when x is already strictly increasing, O(n log n) when it
//           has to sort (an index permutation, then one gather of x and y).
// eval      O(1) on an equally spaced grid, O(log n) by binary search.
// eval_many O(n + m) for a non-decreasing batch of m queries (forward
//           cursor), O(m) on an equally spaced grid, O(m log n) by
//           bisection in blocks of queries otherwise (on a grid of 2^17
//           knots or more through a bucket table, whose storage the fit
//           takes and the first large unsorted batch fills); allocates
//           nothing.
// update_y  O(n); add_point O(n), recomputing one or two slopes.
//
// Calculus. The first derivative at q is slopes[s], bit for bit, for the
// segment s that eval selects (so an inner knot takes the segment to its
// right); at and beyond the end knots, where eval holds the end values, it
// is 0, as is every higher order; a NaN query gives NaN, and a single point
// 0 everywhere. derivative_many selects as eval does, query by query (also
// for order 0), never as eval_many's sorted cursor, which takes an inner
// knot's left segment. The integral from a to b sums, left to right, the
// held end value times the length outside the data and on each segment the
// trapezoid ((f(u) + f(v)) * 0.5) * (v - u), with f = y at a knot and the
// segment value at a cut: exact for the interpolant, to rounding.
// O(log n) plus one term per segment met.
//
// Well conditioned: every value is one subtraction, one multiplication and
// one addition away from the data, (q - x[s]) * slopes[s] + y[s].
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "piecewise.hpp"

namespace ondrivo {

class LinearCore {
public:
    LinearCore() noexcept = default;

    // Takes over x and y; sorts them by x when x is not strictly increasing.
    Status fit(std::vector<double> x, std::vector<double> y);
    // The same from arrays it reads: strictly increasing x is copied, in one
    // pass with the slopes, into the last fit's arrays when they are of about
    // the same size.
    Status fit(std::span<const double> x, std::span<const double> y);
    bool is_fitted() const noexcept { return fitted_; }
    bool accepts(double) const noexcept { return fitted_; }
    Result<double> eval(double q) const noexcept;
    bool try_eval(double q, double& out) const noexcept;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;
    // Replaces every ordinate; the abscissae stay as they are.
    Status update_y(std::vector<double> y);
    // Inserts one point at its sorted position.
    Status add_point(double x_new, double y_new);

    std::size_t size() const noexcept { return x_values_.size(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    std::span<const double> slopes() const noexcept { return slopes_; }
    std::optional<double> uniform_inv_step() const noexcept { return uniform_inv_step_; }

private:
    // The segment values and end rules, for the shared piecewise loop.
    struct Pieces;
    Pieces pieces() const noexcept;
    // The segments' slopes with the end rules of the derivative, and the
    // areas of the pieces, for the calculus.
    struct Slopes;
    Slopes slope_pieces() const noexcept;
    // try_eval away from the thread's hinted segment.
    bool eval_searched(double q, double& out) const noexcept;
    struct Areas;

    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> slopes_;
    std::optional<double> uniform_inv_step_;
    detail::KnotSearch search_;
    bool fitted_ = false;
};

static_assert(Interpolator<LinearCore> && Calculus<LinearCore>);

}  // namespace ondrivo
