#include "core/step_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Whether the knots (at least one) are strictly increasing numbers: then
// they are also distinct and hold no NaN, and the fit has no check left. A
// lone knot has no pair to compare; only NaN fails it.
bool increasing_numbers(std::span<const double> x) noexcept {
    return x.size() >= 2 ? detail::increasing_numbers(x.data(), x.size()) : !std::isnan(x[0]);
}

// t[s] = midpoint(x[s], x[s+1]) for each segment of the sorted, distinct
// knots x (n >= 2), into t (n - 1 of them). A block of segments takes
// m = (lo + hi) * 0.5 first, two segments per operation of GCC vectors and
// without a branch, and where one m of the block is not finite or not above
// its lo, midpoint() again for the whole block: elsewhere the two are the
// same operations. The block's test gathers m - m (0 for finite m, NaN
// otherwise) into a sum and m - lo (above 0 exactly when m > lo, for finite
// m and lo) into a least value.
void fill_midpoints(std::span<const double> x, double* t) noexcept {
    typedef double Pair __attribute__((vector_size(16)));
    constexpr std::size_t block = 256;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::size_t segments = x.size() - 1;
    const double* k = x.data();
    for (std::size_t begin = 0; begin < segments; begin += block) {
        const std::size_t end = std::min(begin + block, segments);
        Pair nonfinite = {0.0, 0.0};
        Pair least = {inf, inf};
        std::size_t s = begin;
        for (; s + 2 <= end; s += 2) {
            Pair lo, hi;
            std::memcpy(&lo, k + s, sizeof lo);
            std::memcpy(&hi, k + s + 1, sizeof hi);
            const Pair m = (lo + hi) * 0.5;
            std::memcpy(t + s, &m, sizeof m);
            nonfinite += m - m;
            const Pair above = m - lo;
            least = above < least ? above : least;
        }
        bool plain = nonfinite[0] == 0.0 && nonfinite[1] == 0.0 && least[0] > 0.0 && least[1] > 0.0;
        for (; s < end; ++s) {
            const double m = (k[s] + k[s + 1]) * 0.5;
            t[s] = m;
            plain = plain && m > k[s] && m - m == 0.0;
        }
        if (!plain) [[unlikely]] {
            for (s = begin; s < end; ++s) t[s] = midpoint(k[s], k[s + 1]);
        }
    }
}

bool overlaps(std::span<const double> a, std::span<const double> b) noexcept {
    const auto at = [](const double* p) { return reinterpret_cast<std::uintptr_t>(p); };
    return !a.empty() && !b.empty() && at(a.data()) < at(b.data() + b.size()) && at(b.data()) < at(a.data() + a.size());
}

}  // namespace

Status StepCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    // Data that fails the one pass is checked in order: NaN, then sorted,
    // then distinct.
    if (!increasing_numbers(x)) {
        if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) {
            return InterpolationError::custom(nan_knots);
        }
        detail::sort_by_x(x, y);
        for (std::size_t i = 1; i < x.size(); ++i) {
            if (x[i - 1] == x[i]) return InterpolationError::not_distinct(not_distinct_what);
        }
    }
    const std::size_t n = x.size();
    const bool midpoints = kind_ == StepKind::nearest && n >= 2;
    const bool keep = midpoints && detail::keeps_storage(thresholds_.capacity(), n - 1);
    std::vector<double> t;
    if (midpoints && !keep) t.resize(n - 1);

    // Nothing has changed so far; from here on nothing can fail (the kept
    // array is refilled within its capacity).
    if (keep) {
        t = std::move(thresholds_);
        t.resize(n - 1);
    }
    if (midpoints) fill_midpoints(x, t.data());
    y_values_ = std::move(y);
    thresholds_ = std::move(t);
    knots_.commit(std::move(x), true);
    return Status::success();
}

Status StepCore::fit(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");

    // The arrays this fit makes first (the only step that can fail, before
    // anything is read or changed); the last fit's arrays, where they are of
    // about this size, are taken only once every check has passed.
    const std::size_t n = x.size();
    const bool midpoints = kind_ == StepKind::nearest && n >= 2;
    const bool keep_x = detail::keeps_storage(knots_.capacity(), n);
    const bool keep_y = detail::keeps_storage(y_values_.capacity(), n);
    const bool keep_t = midpoints && detail::keeps_storage(thresholds_.capacity(), n - 1);
    std::vector<double> xs, ys, t;
    if (!keep_x) xs.reserve(n);
    if (!keep_y) ys.reserve(n);
    if (midpoints && !keep_t) t.reserve(n - 1);

    bool own = false;
    for (const std::span<const double> mine : {x_values(), y_values(), std::span<const double>(thresholds_)}) {
        own = own || overlaps(mine, x) || overlaps(mine, y);
    }
    // Data to check further or to sort, or arrays of this core's own: the
    // fit of copies.
    if (own || !increasing_numbers(x)) {
        return fit(std::vector<double>(x.begin(), x.end()), std::vector<double>(y.begin(), y.end()));
    }

    // Within the capacity from here on: nothing is allocated, nothing fails.
    if (keep_x) xs = knots_.take_storage();
    if (keep_y) ys = std::move(y_values_);
    if (keep_t) t = std::move(thresholds_);
    xs.assign(x.data(), x.data() + n);
    ys.assign(y.data(), y.data() + n);
    if (midpoints) {
        t.resize(n - 1);
        fill_midpoints(xs, t.data());
    }
    y_values_ = std::move(ys);
    thresholds_ = std::move(t);
    knots_.commit(std::move(xs), true);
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
//
// For next, whose threshold is the double d after x[s], the tests read x[s]
// itself: q >= d is q > x[s], and q < d is q <= x[s], NaN failing both
// sides alike (x[s] < inf, so d is a double: x[s] = max gives d = inf).
template <bool after>
struct StepCore::Pieces {
    using Cursor = detail::CountCursor;
    static constexpr double index_limit = detail::no_index_limit;

    const double* x;
    const double* y;
    const double* t;
    std::size_t n;

    // q at or above the threshold u, and q below it.
    static bool reached(double q, double u) noexcept { return after ? q > u : q >= u; }
    static bool short_of(double q, double u) noexcept { return after ? q <= u : q < u; }

    struct Piece {
        double t, below, from;
        double operator()(double q) const noexcept {
            const double v = reached(q, t) ? from : below;
            return q != q ? q : v;
        }
    };

    Piece segment(std::size_t s) const noexcept { return {t[s], y[s], y[s + 1]}; }
    double piece(double q, std::size_t s) const noexcept { return segment(s)(q); }
    double value(double q, std::size_t s) const noexcept {
        const bool held = (s == 0 || reached(q, t[s - 1])) && (s + 2 == n || short_of(q, t[s + 1]));
        if (!held) [[unlikely]] s = detail::bisect_segment(x, n, q);
        return piece(q, s);
    }
};

// The pieces of the core's kind, made when the frame asks for them: the
// thresholds of previous are the knots after the first, those of next the
// knots themselves, those of nearest the stored midpoints.
template <bool after>
struct StepCore::Rule {
    const StepCore& core;
    Pieces<after> pieces() const noexcept {
        const double* x = core.knots_.x().data();
        const double* t = after ? x : (core.kind_ == StepKind::previous ? x + 1 : core.thresholds_.data());
        return {x, core.y_values_.data(), t, core.y_values_.size()};
    }
};

template <class Run>
decltype(auto) StepCore::with_rule(const Run& run) const noexcept {
    if (kind_ == StepKind::next) return run(Rule<true>{*this});
    return run(Rule<false>{*this});
}

// One point is a constant, and has no segment to search.
bool StepCore::try_eval(double q, double& out) const noexcept {
    if (y_values_.size() == 1) [[unlikely]] {
        out = q != q ? q : y_values_[0];
        return true;
    }
    return with_rule([&](const auto& rule) { return knots_.try_eval(rule, q, out); });
}

Result<double> StepCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy); }

void StepCore::eval_into(std::span<const double> xs, std::span<double> out) const noexcept {
    if (y_values_.size() == 1) {
        const double v = y_values_[0];
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = xs[i] != xs[i] ? xs[i] : v;
        return;
    }
    with_rule([&](const auto& rule) {
        detail::eval_batch(rule.pieces(), knots_.x(), knots_.inv_step(), knots_.search(), xs, out);
    });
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
