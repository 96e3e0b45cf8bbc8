#include "core/linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/piecewise.hpp"

namespace ondrivo {

namespace {

constexpr std::string_view not_distinct_what = "x values";
constexpr const char* nan_knots = "x values must not be NaN";

// slopes[i] = (y[i+1] - y[i]) / (x[i+1] - x[i]) for every segment.
std::vector<double> segment_slopes(std::span<const double> x, std::span<const double> y) {
    std::vector<double> slopes(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) slopes[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    return slopes;
}

double slope_between(std::span<const double> x, std::span<const double> y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

// Whether x is strictly increasing (a comparison with NaN is no violation),
// and whether it holds NaN (certain only while x is increasing: the scan
// stops after the first block that is not). Strictly increasing numbers,
// the common case, are told by one comparison per pair
// (detail::increasing_numbers); otherwise blocks of knots are tested without a branch, two neighbouring
// pairs per comparison of GCC vectors.
struct KnotOrder {
    bool increasing = true;
    bool numbers = true;
};
KnotOrder knot_order(std::span<const double> x) noexcept {
    // (A lone knot has no pair to test: it may be NaN.)
    if (x.size() >= 2 && detail::increasing_numbers(x.data(), x.size())) return {};
    typedef double Pair __attribute__((vector_size(16)));
    typedef long long Mask __attribute__((vector_size(16)));
    KnotOrder order;
    const std::size_t n = x.size();
    if (n != 0) order.numbers = !std::isnan(x[0]);
    constexpr std::size_t block = 1024;
    for (std::size_t begin = 1; begin < n && order.increasing; begin += block) {
        const std::size_t end = std::min(begin + block, n);
        Mask violation = {0, 0};
        Mask nan = {0, 0};
        std::size_t i = begin;
        for (; i + 4 <= end; i += 4) {
            Pair a0, b0, a1, b1;
            std::memcpy(&a0, x.data() + i, sizeof a0);
            std::memcpy(&b0, x.data() + i - 1, sizeof b0);
            std::memcpy(&a1, x.data() + i + 2, sizeof a1);
            std::memcpy(&b1, x.data() + i + 1, sizeof b1);
            violation |= (b0 >= a0) | (b1 >= a1);
            nan |= (a0 != a0) | (a1 != a1);
        }
        bool violated = violation[0] != 0 || violation[1] != 0;
        bool has_nan = nan[0] != 0 || nan[1] != 0;
        for (; i < end; ++i) {
            violated |= x[i - 1] >= x[i];
            has_nan |= std::isnan(x[i]);
        }
        order.numbers = order.numbers && !has_nan;
        order.increasing = !violated;
    }
    return order;
}

bool overlaps(std::span<const double> a, std::span<const double> b) noexcept {
    const auto at = [](const double* p) { return reinterpret_cast<std::uintptr_t>(p); };
    return !a.empty() && !b.empty() && at(a.data()) < at(b.data() + b.size()) && at(b.data()) < at(a.data() + a.size());
}

}  // namespace

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    // NaN has no place in an order: such data could be neither sorted nor
    // searched, wherever the NaN stands.
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) {
        return InterpolationError::custom(nan_knots);
    }
    detail::sort_by_x(x, y);
    const std::size_t n = x.size();

    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] == x[i]) return InterpolationError::not_distinct(not_distinct_what);
    }

    std::vector<double> slopes = segment_slopes(x, y);
    const std::optional<double> inv_step = ondrivo::uniform_inv_step(x);
    detail::KnotSearch search = detail::KnotSearch::of(x);

    // Nothing has changed so far; from here on nothing can fail.
    search_ = std::move(search);
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    uniform_inv_step_ = inv_step;
    fitted_ = true;
    return Status::success();
}

Status LinearCore::fit(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    const std::size_t n = x.size();
    // The arrays first (the only step that can fail, before anything is read
    // or changed): the last fit's arrays are taken over when their capacity
    // is at least what is needed and at most twice that (spared an
    // allocation and its fresh pages; a much larger one is let go).
    const bool keep_x = x_values_.capacity() >= n && x_values_.capacity() / 2 <= n;
    const bool keep_y = y_values_.capacity() >= n && y_values_.capacity() / 2 <= n;
    const bool keep_slopes = slopes_.capacity() >= n - 1 && slopes_.capacity() / 2 <= n - 1;
    std::vector<double> new_x, new_y, new_slopes;
    if (!keep_x) new_x.reserve(n);
    if (!keep_y) new_y.reserve(n);
    if (!keep_slopes) new_slopes.reserve(n - 1);

    const KnotOrder order = knot_order(x);
    if (!order.numbers) return InterpolationError::custom(nan_knots);
    bool own = false;
    for (const std::span<const double> mine : {x_values(), y_values(), slopes()}) {
        own = own || overlaps(mine, x) || overlaps(mine, y);
    }
    // Knots to sort, or arrays of this core's own: the fit of copies.
    if (!order.increasing || own) {
        new_x.assign(x.begin(), x.end());
        new_y.assign(y.begin(), y.end());
        return fit(std::move(new_x), std::move(new_y));
    }

    // Strictly increasing knots are distinct, and no check is left.
    std::vector<double> xs = std::move(keep_x ? x_values_ : new_x);
    std::vector<double> ys = std::move(keep_y ? y_values_ : new_y);
    std::vector<double> slopes = std::move(keep_slopes ? slopes_ : new_slopes);
    // Within the capacity: nothing is allocated. A new array's values are
    // zeroed first; a refit's are only overwritten.
    xs.resize(n);
    ys.resize(n);
    slopes.resize(n - 1);
    // The copies and slopes[i] = (y[i+1] - y[i]) / (x[i+1] - x[i]), a chunk
    // at a time: the chunk's copies by memcpy (whose block moves write whole
    // cache lines without reading them first), then its slopes from the
    // copies, still in the cache.
    double* xo = xs.data();
    double* yo = ys.data();
    double* so = slopes.data();
    constexpr std::size_t chunk = std::size_t{1} << 14;
    for (std::size_t begin = 0; begin < n; begin += chunk) {
        const std::size_t end = std::min(begin + chunk, n);
        std::memcpy(xo + begin, x.data() + begin, (end - begin) * sizeof(double));
        std::memcpy(yo + begin, y.data() + begin, (end - begin) * sizeof(double));
        for (std::size_t i = begin == 0 ? 1 : begin; i < end; ++i) {
            so[i - 1] = (yo[i] - yo[i - 1]) / (xo[i] - xo[i - 1]);
        }
    }

    uniform_inv_step_ = ondrivo::uniform_inv_step(xs);
    search_ = detail::KnotSearch::of(xs, true);
    x_values_ = std::move(xs);
    y_values_ = std::move(ys);
    slopes_ = std::move(slopes);
    fitted_ = true;
    return Status::success();
}

// The value of segment s is (q - x[s]) * slopes[s] + y[s]: subtract,
// multiply, add. Outside the data the end values hold; the searches hand
// every query a valid segment, so the inner value is computed for all and
// the end values are chosen afterwards, without a branch. The equal-spacing
// index stops at 2^32 - 1 before it stops at n - 2.
struct LinearCore::Pieces {
    using Cursor = detail::LeftCursor;
    static constexpr double index_limit = 4294967295.0;

    const double* x;
    const double* y;
    const double* slopes;
    double x_first, x_last, y_first, y_last;

    struct Piece {
        double x, slope, y;
        double operator()(double q) const noexcept { return (q - x) * slope + y; }
    };

    Piece segment(std::size_t s) const noexcept { return {x[s], slopes[s], y[s]}; }
    double piece(double q, std::size_t s) const noexcept { return (q - x[s]) * slopes[s] + y[s]; }
    double value(double q, std::size_t s) const noexcept {
        const double inner = piece(q, s);
        return q <= x_first ? y_first : (q >= x_last ? y_last : inner);
    }
};

LinearCore::Pieces LinearCore::pieces() const noexcept {
    const std::size_t n = x_values_.size();
    return {x_values_.data(), y_values_.data(), slopes_.data(), x_values_[0], x_values_[n - 1],
            y_values_[0],     y_values_[n - 1]};
}

Result<double> LinearCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy); }

bool LinearCore::try_eval(double q, double& out) const noexcept {
    if (!fitted_) [[unlikely]] return false;
    return detail::eval_single([this] { return pieces(); }, x_values_, uniform_inv_step_, search_, q, out,
                               [&] { return eval_searched(q, out); });
}

// A single point has no segment, and so no hint.
[[gnu::noinline]] bool LinearCore::eval_searched(double q, double& out) const noexcept {
    out = x_values_.size() == 1 ? y_values_[0] : detail::eval_one(pieces(), x_values_, uniform_inv_step_, search_, q);
    return true;
}

Status LinearCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    Status checked = detail::check_batch(fitted_, hint::fit_xy, xs, out);
    if (!checked) return checked;
    if (x_values_.size() == 1) {
        std::fill(out.begin(), out.end(), y_values_[0]);
    } else {
        detail::eval_batch(pieces(), x_values_, uniform_inv_step_, search_, xs, out);
    }
    return checked;
}

Status LinearCore::update_y(std::vector<double> y) {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    const std::size_t n = x_values_.size();
    if (y.size() != n) {
        return Status::failure("y must have length " + count_text(n) + " (same as x), got " + count_text(y.size()));
    }
    std::vector<double> slopes = segment_slopes(x_values_, y);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    search_.renew();
    return Status::success();
}

Status LinearCore::add_point(double x_new, double y_new) {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (std::isnan(x_new)) return Status::failure("x_new must not be NaN");
    const auto at = std::lower_bound(x_values_.begin(), x_values_.end(), x_new);
    if (at != x_values_.end() && *at == x_new) {
        return Status::failure("x_new = " + number_text(x_new) + " already exists in the data");
    }
    const std::size_t p = static_cast<std::size_t>(at - x_values_.begin());
    const std::size_t n = x_values_.size() + 1;  // the count after the insertion

    // Reserve first: past this point nothing allocates and nothing can fail.
    x_values_.reserve(n);
    y_values_.reserve(n);
    slopes_.reserve(n - 1);

    x_values_.insert(x_values_.begin() + static_cast<std::ptrdiff_t>(p), x_new);
    y_values_.insert(y_values_.begin() + static_cast<std::ptrdiff_t>(p), y_new);
    if (p == 0) {
        slopes_.insert(slopes_.begin(), slope_between(x_values_, y_values_, 0));
    } else if (p == n - 1) {
        slopes_.push_back(slope_between(x_values_, y_values_, p - 1));
    } else {
        slopes_[p - 1] = slope_between(x_values_, y_values_, p - 1);
        slopes_.insert(slopes_.begin() + static_cast<std::ptrdiff_t>(p), slope_between(x_values_, y_values_, p));
    }
    uniform_inv_step_ = ondrivo::uniform_inv_step(x_values_);
    search_ = detail::KnotSearch::of(x_values_);
    return Status::success();
}

// The slope of the segment that eval selects: the same search, so an inner
// knot takes the segment to its right; at and beyond the end knots, where
// eval holds the end values, 0; NaN at NaN. The stored slope, bit for bit.
struct LinearCore::Slopes {
    using Cursor = detail::LeftCursor;  // end rules of its own
    static constexpr double index_limit = Pieces::index_limit;

    const double* slopes;
    double x_first, x_last;

    struct Piece {
        double slope;
        double operator()(double) const noexcept { return slope; }
    };

    Piece segment(std::size_t s) const noexcept { return {slopes[s]}; }
    double piece(double, std::size_t s) const noexcept { return slopes[s]; }
    double value(double q, std::size_t s) const noexcept {
        const double inner = slopes[s];
        return std::isnan(q) ? q : ((q <= x_first || q >= x_last) ? 0.0 : inner);
    }
};

LinearCore::Slopes LinearCore::slope_pieces() const noexcept {
    return {slopes_.data(), x_values_.front(), x_values_.back()};
}

// The pieces' areas: a trapezoid on each segment, ((f(u) + f(v)) * 0.5) * (v - u),
// where f is y at a knot and the segment value at a cut; outside the data the
// held end value times the length.
struct LinearCore::Areas {
    const LinearCore& core;

    double below(double u, double v) const noexcept { return core.y_values_.front() * (v - u); }
    double above(double u, double v) const noexcept { return core.y_values_.back() * (v - u); }
    double operator()(std::size_t s, double u, double v) const noexcept {
        const double* x = core.x_values_.data();
        const double* y = core.y_values_.data();
        const double* k = core.slopes_.data();
        const double fu = u == x[s] ? y[s] : (u - x[s]) * k[s] + y[s];
        const double fv = v == x[s + 1] ? y[s + 1] : (v - x[s]) * k[s] + y[s];
        return ((fu + fv) * 0.5) * (v - u);
    }
};

Result<double> LinearCore::derivative(double q, std::size_t order) const {
    if (order == 0) return eval(q);
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    if (x_values_.size() == 1) return 0.0;  // a constant, whatever q
    if (order >= 2) return detail::beyond_degree(q);
    return detail::eval_one(slope_pieces(), x_values_, uniform_inv_step_, search_, q);
}

Status LinearCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    Status checked = detail::check_batch(fitted_, hint::fit_xy, xs, out);
    if (!checked) return checked;
    if (x_values_.size() == 1) {
        std::fill(out.begin(), out.end(), order == 0 ? y_values_[0] : 0.0);
    } else if (order == 0) {
        detail::eval_batch_as_one(pieces(), x_values_, uniform_inv_step_, search_, xs, out);
    } else if (order == 1) {
        detail::eval_batch_as_one(slope_pieces(), x_values_, uniform_inv_step_, search_, xs, out);
    } else {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = detail::beyond_degree(xs[i]);
    }
    return checked;
}

Result<double> LinearCore::integrate(double a, double b) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return detail::oriented_integral(a, b, [this](double lo, double hi) {
        if (x_values_.size() == 1) return y_values_[0] * (hi - lo);
        return detail::integrate_pieces(x_values_, search_, lo, hi, Areas{*this});
    });
}

}  // namespace ondrivo
