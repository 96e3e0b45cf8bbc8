#include "core/step_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace ondrivo {

namespace {

constexpr std::string_view not_distinct_what = "x values";
constexpr const char* nan_knots = "x values must not be NaN";

// The midpoint of lo < hi, r((lo + hi) / 2) for finite knots: the sum is
// exact where its halving would round (below 2^-1021 every sum of doubles
// is), and the halving exact wherever the sum rounds, so (lo + hi) * 0.5
// rounds once; where the sum overflows both knots exceed 2^969 and
// lo * 0.5 + hi * 0.5 rounds once instead. Raised to the double after lo
// when it is not above lo (hi the double next to lo, the tie rounded down;
// lo = -inf; NaN from lo = -inf, hi = inf), so that lo keeps its own value.
double midpoint(double lo, double hi) noexcept {
    double m = (lo + hi) * 0.5;
    if (!std::isfinite(m)) m = lo * 0.5 + hi * 0.5;
    return m > lo ? m : std::nextafter(lo, std::numeric_limits<double>::infinity());
}

// t[s] for each segment of the sorted, distinct knots x (n >= 2): from it
// on, segment s takes y[s+1]. q >= the double after x[s] is q > x[s].
std::vector<double> segment_thresholds(StepKind kind, std::span<const double> x) {
    std::vector<double> t(x.size() - 1);
    for (std::size_t s = 0; s + 1 < x.size(); ++s) {
        switch (kind) {
            case StepKind::previous: t[s] = x[s + 1]; break;
            case StepKind::next: t[s] = std::nextafter(x[s], std::numeric_limits<double>::infinity()); break;
            case StepKind::nearest: t[s] = midpoint(x[s], x[s + 1]); break;
        }
    }
    return t;
}

}  // namespace

Status StepCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) {
        return InterpolationError::custom(nan_knots);
    }
    detail::sort_by_x(x, y);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] == x[i]) return InterpolationError::not_distinct(not_distinct_what);
    }
    std::vector<double> thresholds;
    if (x.size() >= 2) thresholds = segment_thresholds(kind_, x);

    // Nothing has changed so far; from here on nothing can fail.
    y_values_ = std::move(y);
    thresholds_ = std::move(thresholds);
    knots_.commit(std::move(x));
    return Status::success();
}

// The value of a segment: y[s+1] from its threshold on, y[s] below, NaN at
// NaN (selections, no branch). Bisection, its table and the count cursor
// hand q a segment with x[s] <= q <= x[s+1] (or an end segment for q beyond
// the knots), where this is y[j], j the number of thresholds <= q, as
// t[s-1] <= x[s] and x[s+1] < t[s+1]. The equal-spacing index may hand a
// query near a knot the segment beside it, or, on a grid that passed the
// equal-spacing test by its absolute tolerance, one farther off: value()
// takes a segment s only when t[s-1] <= q < t[s+1] (where j is s or s+1),
// and bisects otherwise.
struct StepCore::Pieces {
    using Cursor = detail::CountCursor;
    static constexpr double index_limit = detail::no_index_limit;

    const double* x;
    const double* y;
    const double* t;
    std::size_t n;

    struct Piece {
        double t, below, from;
        double operator()(double q) const noexcept {
            const double v = q >= t ? from : below;
            return q != q ? q : v;
        }
    };

    Piece segment(std::size_t s) const noexcept { return {t[s], y[s], y[s + 1]}; }
    double piece(double q, std::size_t s) const noexcept { return segment(s)(q); }
    double value(double q, std::size_t s) const noexcept {
        const bool held = (s == 0 || t[s - 1] <= q) && (s + 2 == n || q < t[s + 1]);
        if (!held) [[unlikely]] s = detail::bisect_segment(x, n, q);
        return piece(q, s);
    }
};

StepCore::Pieces StepCore::pieces() const noexcept {
    return {knots_.x().data(), y_values_.data(), thresholds_.data(), y_values_.size()};
}

// One point is a constant, and has no segment to search.
bool StepCore::try_eval(double q, double& out) const noexcept {
    if (y_values_.size() == 1) [[unlikely]] {
        out = q != q ? q : y_values_[0];
        return true;
    }
    return knots_.try_eval(*this, q, out);
}

Result<double> StepCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy); }

void StepCore::eval_into(std::span<const double> xs, std::span<double> out) const noexcept {
    if (y_values_.size() == 1) {
        const double v = y_values_[0];
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = xs[i] != xs[i] ? xs[i] : v;
        return;
    }
    detail::eval_batch(pieces(), knots_.x(), knots_.inv_step(), knots_.search(), xs, out);
}

Status StepCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    Status checked = detail::check_batch(is_fitted(), hint::fit_xy, xs, out);
    if (checked) eval_into(xs, out);
    return checked;
}

Result<double> StepCore::derivative(double q, std::size_t order) const {
    if (order == 0) return eval(q);
    if (!is_fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return detail::beyond_degree(q);
}

Status StepCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    Status checked = detail::check_batch(is_fitted(), hint::fit_xy, xs, out);
    if (!checked) return checked;
    if (order == 0) {
        eval_into(xs, out);
    } else {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = detail::beyond_degree(xs[i]);
    }
    return checked;
}

// The held values' areas. On segment s the value changes at the split c[s]:
// x[s+1] (previous: y[s] throughout), x[s] (next: y[s+1] throughout) or the
// midpoint that eval uses (nearest).
struct StepCore::Areas {
    const double* y;
    const double* split;
    std::size_t n;

    double below(double u, double v) const noexcept { return y[0] * (v - u); }
    double above(double u, double v) const noexcept { return y[n - 1] * (v - u); }
    double operator()(std::size_t s, double u, double v) const noexcept {
        const double c = split[s];
        if (!(c > u)) return y[s + 1] * (v - u);
        if (!(c < v)) return y[s] * (v - u);
        return y[s] * (c - u) + y[s + 1] * (v - c);
    }
};

Result<double> StepCore::integrate(double a, double b) const {
    if (!is_fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return detail::oriented_integral(a, b, [this](double lo, double hi) {
        if (y_values_.size() == 1) return y_values_[0] * (hi - lo);
        const std::span<const double> x = knots_.x();
        const double* split = kind_ == StepKind::previous ? x.data() + 1
                              : kind_ == StepKind::next   ? x.data()
                                                          : thresholds_.data();
        return detail::integrate_pieces(x, knots_.search(), lo, hi, Areas{y_values_.data(), split, x.size()});
    });
}

}  // namespace ondrivo
