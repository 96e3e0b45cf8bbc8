// Step interpolation: the value of one knot, held on each side of it.
//
//   previous  the value of the largest knot <= q
//   next      the value of the smallest knot >= q
//   nearest   the value of the closest knot; exactly midway between two
//             (q >= m with m the rounded midpoint of the two knots), the
//             larger knot's
// Outside the data the end values are held (q < x[0] gives y[0], q > x[n-1]
// gives y[n-1]) and a NaN query gives NaN. Data in any order is sorted by x
// at the fit, as the linear family sorts it; x values must be distinct and
// not NaN, and one point is enough (a constant).
//
// The midpoint of knots lo < hi is the correctly rounded (lo + hi) / 2,
// computed as (lo + hi) * 0.5 and, where the sum overflows, as
// lo * 0.5 + hi * 0.5 (both halvings exact at that size); for neighbouring
// doubles, whose midpoint may round down to lo, it is hi, so that every knot
// keeps its own value.
//
// Each kind is one rule: segment s = [x[s], x[s+1]] gives y[s+1] for
// q >= t[s] and y[s] below, with the threshold t[s] = x[s+1] (previous), the
// double after x[s] (next) or the midpoint (nearest). The thresholds
// increase strictly, so the value is y[j] with j the number of thresholds
// <= q: a function of q alone, whichever neighbouring segment a search
// hands a knot (bisection the one to its right, a sorted cursor the one to
// its left), and single calls and batches agree bit for bit. Only the
// midpoints are stored: previous reads its thresholds in the knots, and
// next tests q > x[s], which is q >= the double after x[s].
//
// fit       O(n) when x is already strictly increasing, O(n log n) to sort;
//           strictly increasing numbers are told by one vector pass, which
//           stands for the NaN, order and distinctness checks. From arrays
//           it reads, a refit of about the same size refills the last
//           fit's arrays.
// eval      O(1) on an equally spaced grid, O(log n) by bisection.
// eval_many O(n + m) for a non-decreasing batch, O(m log n) otherwise;
//           allocates nothing.
//
// Calculus. Every derivative, of every order, is 0.0 (NaN at NaN). The
// integral from a to b is the sum, left to right, of each held value times
// the length of the part of [a, b] where it is held: y[0] below x[0],
// y[n-1] above x[n-1], and on each segment y[s] (previous), y[s+1] (next),
// or y[s] up to the midpoint m and y[s+1] from it (nearest, the segment's
// part y[s] * (m - u) + y[s+1] * (v - m) when it straddles m). One point:
// y[0] * (b - a).
//
// Exact: every value is a stored ordinate, no arithmetic on the data.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "piecewise.hpp"

namespace ondrivo {

enum class StepKind { previous, next, nearest };

class StepCore {
public:
    StepCore() noexcept = default;
    explicit StepCore(StepKind kind) noexcept : kind_(kind) {}

    // Takes over x and y; sorts them by x when x is not strictly increasing.
    Status fit(std::vector<double> x, std::vector<double> y);
    // The same from arrays it reads: strictly increasing numbers are copied
    // into the last fit's arrays when they are of about the same size; any
    // other data (and arrays of this core's own) through the fit above, on
    // copies.
    Status fit(std::span<const double> x, std::span<const double> y);
    bool is_fitted() const noexcept { return knots_.fitted(); }
    bool accepts(double) const noexcept { return knots_.fitted(); }
    Result<double> eval(double q) const noexcept;
    bool try_eval(double q, double& out) const noexcept;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    Result<double> integrate(double a, double b) const;

    StepKind kind() const noexcept { return kind_; }
    // The knots sorted, and their values, as the last successful fit took them.
    std::span<const double> x_values() const noexcept { return knots_.x(); }
    std::span<const double> y_values() const noexcept { return y_values_; }
    std::size_t size() const noexcept { return y_values_.size(); }

private:
    // The rule of each segment by its threshold, for the shared piecewise
    // loop: q >= t[s] (`after` false: previous, nearest) or q > t[s] (`after`
    // true: next, whose t is x).
    template <bool after>
    struct Pieces;
    // The core seen as a family of one rule, for the piecewise frame.
    template <bool after>
    struct Rule;
    // `run(rule)` with the rule of this kind.
    template <class Run>
    decltype(auto) with_rule(const Run& run) const noexcept;
    // The held values' areas, for integrate.
    struct Areas;
    // eval_many without its checks, into out (as long as xs).
    void eval_into(std::span<const double> xs, std::span<double> out) const noexcept;

    StepKind kind_ = StepKind::previous;
    detail::Knots knots_;
    std::vector<double> y_values_;
    std::vector<double> thresholds_;  // the midpoints (nearest); none for one point and the other kinds
};

static_assert(Interpolator<StepCore> && Calculus<StepCore>);

}  // namespace ondrivo
