// The frame of every piecewise cubic family (the cubic spline under each end
// condition, and the Hermite cubics whose knot slopes a rule gives: PCHIP,
// Akima, makima, Steffen): the knots, one cubic per interval, and the
// evaluations, derivatives and integrals of those pieces over the shared
// piecewise loop. A family computes its pieces and commits them here;
// everything after the fit is written once.
//
// Piece i covers [x[i], x[i+1]]: a + b*t + c*t^2 + d*t^3 with t = q - x[i],
// evaluated as ((d*t + c)*t + b)*t + a. At and beyond the ends the end pieces
// extrapolate: piece 0 for q <= x[0], piece n-2 for q >= x[n-1]. A sorted
// batch of eval_many takes, at an inner knot, the piece to its left (where
// pieces meet with the same value up to rounding); a single call,
// eval_many_as_one and derivative_many take bisection's piece, the one to
// the right.
//
// Calculus (t = q - x_start): order 1 ((3d)*t + 2c)*t + b, order 2
// (6d)*t + 2c, order 3 6d (NaN at NaN), higher orders 0 (NaN at NaN). The
// integral from a to b adds, left to right, each selected piece's
// antiderivative F(t) = ((((d*0.25)*t + c/3)*t + b*0.5)*t + a)*t taken as
// F(v - x_start) - F(u - x_start) over its part [u, v] of [a, b].
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "piecewise.hpp"

namespace ondrivo {

// One piece: a + b*t + c*t^2 + d*t^3 with t = x - x_start. a is y at
// x_start, b the first derivative there, c half the second, d one sixth of
// the third.
struct SplineSegment {
    double a;
    double b;
    double c;
    double d;
    double x_start;
};

namespace detail {

// The value (Order 0) or a derivative of the piece that segment s selects,
// the end pieces extrapolating: piece 0 for q <= x[0], piece n-2 for
// q >= x[n-1], whatever segment the search found.
//   order 0   ((d*t + c)*t + b)*t + a
//   order 1   ((3d)*t + 2c)*t + b
//   order 2   (6d)*t + 2c
//   order 3   6d, NaN at NaN
template <int Order>
struct CubicOrder {
    using Cursor = LeftCursor;
    static constexpr double index_limit = no_index_limit;

    const SplineSegment* segments;
    std::size_t last;
    double x_first, x_last;

    struct Piece {
        SplineSegment p;
        double operator()(double q) const noexcept {
            const double t = q - p.x_start;
            if constexpr (Order == 0) {
                return ((p.d * t + p.c) * t + p.b) * t + p.a;
            } else if constexpr (Order == 1) {
                return ((3.0 * p.d) * t + 2.0 * p.c) * t + p.b;
            } else if constexpr (Order == 2) {
                return (6.0 * p.d) * t + 2.0 * p.c;
            } else {
                return std::isnan(t) ? t : 6.0 * p.d;
            }
        }
    };

    Piece segment(std::size_t s) const noexcept { return {segments[s]}; }
    double piece(double q, std::size_t s) const noexcept { return segment(s)(q); }
    double value(double q, std::size_t s) const noexcept {
        return piece(q, q <= x_first ? 0 : (q >= x_last ? last : s));
    }
};

template <int Order>
CubicOrder<Order> cubic_order(std::span<const SplineSegment> segments, std::span<const double> x) noexcept {
    return {segments.data(), segments.size() - 1, x.front(), x.back()};
}

// The antiderivative of a piece a + b*t + c*t^2 + d*t^3, 0 at t = 0:
// F(t) = ((((d*0.25)*t + c/3)*t + b*0.5)*t + a)*t, for doubles or, lane by
// lane, for vectors of them (inlined, so that a vector never crosses a call).
template <class T>
[[gnu::always_inline]] inline T cubic_antiderivative(const T& a, const T& b, const T& c, const T& d,
                                                     const T& t) noexcept {
    return ((((d * 0.25) * t + c / 3.0) * t + b * 0.5) * t + a) * t;
}

class CubicPieces {
public:
    bool fitted() const noexcept { return knots_.fitted(); }
    std::span<const double> x() const noexcept { return knots_.x(); }
    std::span<const SplineSegment> segments() const noexcept { return segments_; }
    std::optional<double> inv_step() const noexcept { return knots_.inv_step(); }

    // An array of `count` pieces for a fit to fill: the last fit's when it is
    // of about that size (spared its allocation and fresh pages; a much
    // larger one is let go), otherwise a new one (std::bad_alloc when none
    // can be had). A fit takes it once every check has passed, and commits:
    // the frame holds no pieces in between.
    std::vector<SplineSegment> take_storage(std::size_t count);
    // Takes the knots and the n-1 pieces computed for them; fitted from here.
    void commit(std::vector<double> x, std::vector<SplineSegment> pieces) noexcept {
        segments_ = std::move(pieces);
        knots_.commit(std::move(x));
    }

    bool try_eval(double q, double& out) const noexcept { return knots_.try_eval(*this, q, out); }
    Result<double> eval(double q) const noexcept { return knots_.eval(*this, q); }
    Status eval_many(std::span<const double> xs, std::span<double> out) const {
        return knots_.eval_many(*this, xs, out);
    }
    // A batch in which every query takes the piece a single call takes, an
    // inner knot hit by a sorted batch included.
    Status eval_many_as_one(std::span<const double> xs, std::span<double> out) const {
        return derivative_many(0, xs, out);
    }
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    Result<double> integrate(double a, double b) const;
    // The integral over [a, b], a < b, neither NaN, of a fitted frame.
    double area(double a, double b) const noexcept;
    Result<std::size_t> num_segments() const noexcept;

private:
    friend class Knots;
    CubicOrder<0> pieces() const noexcept { return cubic_order<0>(segments_, knots_.x()); }

    Knots knots_;
    std::vector<SplineSegment> segments_;
};

// The piece on [x0, x1] with the values y0, y1 and the slopes d0, d1 there
// (the cubic Hermite form), with h = x1 - x0 and delta = (y1 - y0) / h:
//   a = y0, b = d0, c = ((3*delta - 2*d0) - d1) / h,
//   d = ((d0 + d1) - 2*delta) / (h*h).
SplineSegment hermite_piece(double x0, double x1, double y0, double y1, double d0, double d1) noexcept;

}  // namespace detail
}  // namespace ondrivo
