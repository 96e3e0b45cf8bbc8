#include "core/linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace ondrivo {

namespace {

constexpr std::string_view not_distinct_what = "x values";

// slopes[i] = (y[i+1] - y[i]) / (x[i+1] - x[i]) for every segment.
std::vector<double> segment_slopes(std::span<const double> x, std::span<const double> y) {
    std::vector<double> slopes(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) slopes[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    return slopes;
}

double slope_between(std::span<const double> x, std::span<const double> y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

// Segment search by bisection, for x[0] < q < x[n-1] and n >= 2:
//   x[k] == q for an inner knot k   ->  k
//   x[s] <  q <  x[s+1]             ->  s
// so the result s always has x[s] <= q < x[s+1]. The loop has no branch on
// the data: it halves the window by a conditional move. It searches B
// queries at once, walking down the halvings together so that their
// independent loads overlap; the window lengths depend on n alone, so each
// query gets exactly the index it would get on its own. Abscissae holding
// NaN (which the fit lets through when they compare as increasing) can push
// a result to n-1; it is capped at n-2.
template <std::size_t B>
void bisect_segments(const double* x, std::size_t n, const double* q, std::size_t* s) noexcept {
    std::size_t base[B] = {};
    for (std::size_t len = n; len > 1; len -= len / 2) {
        const std::size_t half = len / 2;
        for (std::size_t j = 0; j < B; ++j) base[j] = (x[base[j] + half] <= q[j]) ? base[j] + half : base[j];
    }
    for (std::size_t j = 0; j < B; ++j) s[j] = std::min(base[j], n - 2);
}

std::size_t bisect_segment(const double* x, std::size_t n, double q) noexcept {
    std::size_t s;
    bisect_segments<1>(x, n, &q, &s);
    return s;
}

// Segment index on an equally spaced grid: floor((q - x0) * inv_step),
// 0 when negative or NaN, capped at 2^32 - 1 and then at last = n - 2.
std::size_t uniform_segment(double q, double x0, double inv_step, std::size_t last) noexcept {
    const double f = std::floor((q - x0) * inv_step);
    std::int64_t s = 0;
    if (f >= 4294967295.0) {
        s = 4294967295;
    } else if (f > 0.0) {
        s = static_cast<std::int64_t>(f);
    }
    return std::min(static_cast<std::size_t>(s), last);
}

}  // namespace

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    const std::size_t n = x.size();

    bool increasing = true;
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] >= x[i]) {  // a comparison with NaN is no violation
            increasing = false;
            break;
        }
    }
    if (!increasing) {
        // NaN has no place in a sorted order.
        if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) {
            return InterpolationError::custom("x values must not be NaN");
        }
        std::vector<std::size_t> perm(n);
        std::iota(perm.begin(), perm.end(), std::size_t{0});
        std::stable_sort(perm.begin(), perm.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
        std::vector<double> sorted_x(n);
        std::vector<double> sorted_y(n);
        for (std::size_t k = 0; k < n; ++k) {
            sorted_x[k] = x[perm[k]];
            sorted_y[k] = y[perm[k]];
        }
        x = std::move(sorted_x);
        y = std::move(sorted_y);
    }

    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] == x[i]) return InterpolationError::not_distinct(not_distinct_what);
    }

    std::vector<double> slopes = segment_slopes(x, y);
    const std::optional<double> inv_step = ondrivo::uniform_inv_step(x);

    // Nothing has changed so far; from here on nothing can fail.
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    uniform_inv_step_ = inv_step;
    fitted_ = true;
    return Status::success();
}

double LinearCore::eval_fitted(double q) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double* y = y_values_.data();
    if (n == 1) return y[0];
    // The end values hold outside the data range.
    if (q <= x[0]) return y[0];
    if (q >= x[n - 1]) return y[n - 1];
    std::size_t s;
    if (uniform_inv_step_) {
        s = uniform_segment(q, x[0], *uniform_inv_step_, n - 2);
    } else {
        if (std::isnan(q)) return q;
        s = bisect_segment(x, n, q);
    }
    return (q - x[s]) * slopes_[s] + y[s];
}

Result<double> LinearCore::eval(double q) const noexcept {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return eval_fitted(q);
}

// A non-decreasing batch: the cursor c only moves forward, so the batch costs
// O(n + m). The segment chosen for q is the one with x[s] < q <= x[s+1]: a
// query on an inner knot x[k] takes segment k-1, from its left.
void LinearCore::eval_sorted(std::span<const double> xs, std::span<double> out) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double* y = y_values_.data();
    const double* slopes = slopes_.data();
    if (n == 1) {
        std::fill(out.begin(), out.end(), y[0]);
        return;
    }
    const double x_first = x[0];
    const double x_last = x[n - 1];
    std::size_t c = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double q = xs[i];
        if (q <= x_first) {
            out[i] = y[0];
        } else if (q >= x_last) {
            out[i] = y[n - 1];
        } else {
            std::size_t k = c + 1;
            while (k < n - 1 && !(q <= x[k])) ++k;
            const std::size_t s = k - 1;
            c = s;
            out[i] = (q - x[s]) * slopes[s] + y[s];
        }
    }
}

// An unsorted batch on an equally spaced grid, written without branches on
// the data so that queries flow through the pipeline side by side. Each query
// is computed exactly as eval computes it; the index is clamped before the
// loads, so out-of-range and NaN queries read a valid segment and are then
// replaced by the end values where they apply.
void LinearCore::eval_uniform(std::span<const double> xs, std::span<double> out) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double* y = y_values_.data();
    const double* slopes = slopes_.data();
    const double x_first = x[0];
    const double x_last = x[n - 1];
    const double y_first = y[0];
    const double y_last = y[n - 1];
    const double inv_step = *uniform_inv_step_;
    const std::size_t last = n - 2;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double q = xs[i];
        const std::size_t s = uniform_segment(q, x_first, inv_step, last);
        const double inner = (q - x[s]) * slopes[s] + y[s];
        out[i] = q <= x_first ? y_first : (q >= x_last ? y_last : inner);
    }
}

// An unsorted batch on an unequal grid: every query is bisected as eval
// bisects it, eight at a time.
void LinearCore::eval_bisect(std::span<const double> xs, std::span<double> out) const noexcept {
    constexpr std::size_t block = 8;
    const std::size_t n = x_values_.size();
    const std::size_t m = xs.size();
    if (n < 2) {
        for (std::size_t i = 0; i < m; ++i) out[i] = eval_fitted(xs[i]);
        return;
    }
    const double* x = x_values_.data();
    const double* y = y_values_.data();
    const double* slopes = slopes_.data();
    std::size_t i = 0;
    for (; i + block <= m; i += block) {
        const double* q = xs.data() + i;
        std::size_t segment[block];
        bisect_segments<block>(x, n, q, segment);
        for (std::size_t j = 0; j < block; ++j) {
            // The order of eval: end values, NaN, then the segment value.
            const std::size_t s = segment[j];
            const double inner = (q[j] - x[s]) * slopes[s] + y[s];
            out[i + j] = q[j] <= x[0] ? y[0] : q[j] >= x[n - 1] ? y[n - 1] : std::isnan(q[j]) ? q[j] : inner;
        }
    }
    for (; i < m; ++i) out[i] = eval_fitted(xs[i]);
}

Status LinearCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    if (is_sorted_batch(xs)) {
        eval_sorted(xs, out);
    } else if (uniform_inv_step_) {
        eval_uniform(xs, out);
    } else {
        eval_bisect(xs, out);
    }
    return Status::success();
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
    return Status::success();
}

}  // namespace ondrivo
