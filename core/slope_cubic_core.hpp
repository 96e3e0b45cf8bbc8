// Piecewise cubic Hermite interpolation whose knot slopes a rule gives: the
// value and the slope at every knot fix the cubic on each interval, so the
// families below differ only in their slopes. Each is C1; none overshoots
// where its rule is shape preserving.
//
//   PCHIP    the Fritsch-Butland slopes (the weighted harmonic mean of the
//            neighbouring secants where they have the same sign, 0 where
//            they differ or one is 0), the one-sided three-point end slopes
//            with their shape-preserving limits. Monotone data gives a
//            monotone interpolant. SciPy's PchipInterpolator, MATLAB's pchip.
//   Akima    Akima's (1970) weighted slopes, or the modified (makima)
//            weights, the secants continued by two on each end. SciPy's
//            Akima1DInterpolator (method 'akima' or 'makima').
//   Steffen  Steffen's (1990) monotone slopes: the parabola through the
//            three neighbouring points, limited by twice the smaller secant;
//            the end secants at the ends. GSL's steffen.
//
// Two points give the straight line. x must be strictly increasing, with at
// least 2 points; outside the knots the end pieces extrapolate. NaN or inf
// data fits and gives NaN where it reaches.
//
// fit       O(n) time, writing only the pieces: the slopes stream from the
//           rule into the pieces two at a time (Akima passes over the data
//           twice, the first time for its largest weight sum).
// eval      O(1) on an equally spaced grid, O(log n) by bisection.
// eval_many O(n + m) for a non-decreasing batch of m queries (forward
//           cursor), O(m log n) by bisection in blocks otherwise; every
//           query takes the piece a single call takes, an inner knot in a
//           sorted batch included; allocates nothing.
// Calculus and the pieces' forms: those of the piecewise cubic frame
// (cubic_pieces.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "cubic_pieces.hpp"

namespace ondrivo {

// A slope rule: d[i], the slope at knot i, for strictly increasing x of
// n >= 3 points (two points take the secant at both ends, without the
// rule); `too_few` the text of a fit with fewer than 2 points. d has n
// elements. The fit computes the same slopes, bit for bit, without the array.
// Below h[k] = x[k+1] - x[k], m[k] = (y[k+1] - y[k]) / h[k], and sign(v) is
// -1, 0 or 1 (NaN for NaN, unequal to every sign).

// PCHIP (as SciPy's PchipInterpolator).
//   inner knot k: 0 if sign(m[k-1]) != sign(m[k]), m[k] == 0 or m[k-1] == 0;
//     else with w1 = 2*h[k] + h[k-1], w2 = h[k] + 2*h[k-1]:
//     d[k] = 1 / ((w1/m[k-1] + w2/m[k]) / (w1 + w2))
//   ends, from (h0, h1, m0, m1) = (h[0], h[1], m[0], m[1]) at the left and
//   (h[n-2], h[n-3], m[n-2], m[n-3]) at the right:
//     d = ((2*h0 + h1)*m0 - h0*m1) / (h0 + h1);
//     0 if sign(d) != sign(m0); else 3*m0 if sign(m0) != sign(m1) and
//     |d| > 3*|m0|; else d.
struct PchipSlopes {
    static constexpr const char* too_few = "PCHIP interpolation requires at least 2 data points";
    void operator()(std::span<const double> x, std::span<const double> y, std::span<double> d) const noexcept;
};

enum class AkimaMethod { akima, makima };

// Akima (as SciPy's Akima1DInterpolator). The secants continued by two on
// each end: m[-1] = 2*m[0] - m[1], m[-2] = 2*m[-1] - m[0],
// m[n-1] = 2*m[n-2] - m[n-3], m[n] = 2*m[n-1] - m[n-2]. At every knot k:
//   akima   f1 = |m[k+1] - m[k]|, f2 = |m[k-1] - m[k-2]|
//   makima  f1 = |m[k+1] - m[k]| + 0.5*|m[k+1] + m[k]|,
//           f2 = |m[k-1] - m[k-2]| + 0.5*|m[k-1] + m[k-2]|
//   d[k] = m[k-1] + (f2 / (f1 + f2)) * (m[k] - m[k-1]), the weighted mean
//   (f1*m[k-1] + f2*m[k]) / (f1 + f2), where f1 + f2 > 1e-9 * F, F the
//   largest f1 + f2 over all knots; elsewhere (the weights vanish: runs of
//   equal secants) the fill 0.5*(m[k+1] + m[k-2]), which is the mean of
//   m[k-1] and m[k] where the weights are exactly 0. F is NaN when any
//   f1 + f2 is, and then every knot takes the fill.
struct AkimaSlopes {
    static constexpr const char* too_few = "Akima interpolation requires at least 2 data points";
    AkimaMethod method = AkimaMethod::akima;
    void operator()(std::span<const double> x, std::span<const double> y, std::span<double> d) const noexcept;
};

// Steffen (as GSL's steffen; Steffen 1990).
//   inner knot k: p = (m[k-1]*h[k] + m[k]*h[k-1]) / (h[k-1] + h[k])  (eq 8)
//     d[k] = (copysign(1, m[k-1]) + copysign(1, m[k]))
//            * min(|m[k-1]|, min(|m[k]|, 0.5*|p|))                   (eq 11)
//     with min(a, b) = a < b ? a : b.
//   ends: the end secants, d[0] = m[0], d[n-1] = m[n-2] (the simplest end
//     condition of section 2.2).
struct SteffenSlopes {
    static constexpr const char* too_few = "Steffen interpolation requires at least 2 data points";
    void operator()(std::span<const double> x, std::span<const double> y, std::span<double> d) const noexcept;
};

template <class Rule>
class SlopeCubicCore {
public:
    SlopeCubicCore() noexcept = default;
    explicit SlopeCubicCore(Rule rule) noexcept : rule_(rule) {}

    // Takes over x and reads y; x must be strictly increasing, with at
    // least 2 points.
    Status fit(std::vector<double> x, std::span<const double> y);
    Status fit(std::vector<double> x, std::vector<double> y) { return fit(std::move(x), std::span<const double>(y)); }
    bool is_fitted() const noexcept { return cubic_.fitted(); }
    bool accepts(double) const noexcept { return cubic_.fitted(); }
    Result<double> eval(double q) const noexcept { return cubic_.eval(q); }
    bool try_eval(double q, double& out) const noexcept { return cubic_.try_eval(q, out); }
    // Every query takes the piece a single call takes, at an inner knot too.
    Status eval_many(std::span<const double> xs, std::span<double> out) const {
        return cubic_.eval_many_as_one(xs, out);
    }
    Result<double> derivative(double q, std::size_t order) const { return cubic_.derivative(q, order); }
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
        return cubic_.derivative_many(order, xs, out);
    }
    Result<double> integrate(double a, double b) const { return cubic_.integrate(a, b); }

    const Rule& rule() const noexcept { return rule_; }
    std::span<const double> x_values() const noexcept { return cubic_.x(); }
    std::size_t size() const noexcept { return cubic_.x().size(); }
    // n - 1 pieces; piece i covers [x[i], x[i+1]].
    std::span<const SplineSegment> segments() const noexcept { return cubic_.segments(); }
    Result<std::size_t> num_segments() const noexcept { return cubic_.num_segments(); }
    std::optional<double> uniform_inv_step() const noexcept { return cubic_.inv_step(); }

private:
    Rule rule_{};
    detail::CubicPieces cubic_;
};

using PchipCore = SlopeCubicCore<PchipSlopes>;
using AkimaCore = SlopeCubicCore<AkimaSlopes>;
using SteffenCore = SlopeCubicCore<SteffenSlopes>;

extern template class SlopeCubicCore<PchipSlopes>;
extern template class SlopeCubicCore<AkimaSlopes>;
extern template class SlopeCubicCore<SteffenSlopes>;

static_assert(Interpolator<PchipCore> && Calculus<PchipCore>);

}  // namespace ondrivo
