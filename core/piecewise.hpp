// The machinery that the piecewise families (linear, quadratic, cubic
// spline) share: the checks of a fit on strictly increasing knots, the
// segment searches, and one evaluation loop for a single query and for a
// batch. A family supplies only the value of its piece at a query and its
// rules at the ends; everything here is written once.
//
// Knots x[0] < x[1] < ... < x[n-1], n >= 2, segment s = [x[s], x[s+1]],
// 0 <= s <= n-2. Every search below answers a segment index that is valid
// for every query, NaN and queries outside [x[0], x[n-1]] included, and
// reads only x[0 .. n-1]; so does a knot array that holds NaN (a fit lets
// NaN through, since no comparison with NaN violates the order).
//
// Costs: the equal-spacing index O(1); bisection O(log n), also for a block
// of queries searched in lockstep; the forward cursors O(n + m) for a
// non-decreasing batch of m queries. Nothing here allocates except the fit
// helpers, which throw std::bad_alloc for an impossible size.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo::detail {

// ---- fit ----------------------------------------------------------------------

inline constexpr const char* not_increasing_text = "x values must be strictly increasing";

// The checks of a fit on knots that must already be strictly increasing, in
// their order: equal lengths, at least `min_points` points (else the fixed
// text `too_few`), then x[i-1] < x[i] for every neighbouring pair, where a
// comparison with NaN is no violation.
inline Status check_increasing_fit(std::span<const double> x, std::span<const double> y, std::size_t min_points,
                                   const char* too_few) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.size() < min_points) return Status::fixed(too_few);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] >= x[i]) return Status::fixed(not_increasing_text);
    }
    return Status::success();
}

// count * per, or std::bad_alloc when no vector of T could hold that many.
template <class T>
std::size_t checked_count(std::size_t count, std::size_t per) {
    const std::size_t limit = std::vector<T>().max_size();
    if (per != 0 && count > limit / per) throw std::bad_alloc();
    return count * per;
}

// ---- equal-spacing index ------------------------------------------------------

// The segment of q on an equally spaced grid, from f = floor((q - x[0]) * inv_step)
// (subtract, multiply, floor):
//   f <= 0 or NaN (q <= x[0], q NaN)   ->  0
//   0 < f < limit                      ->  min(f, last)
//   f >= limit (q far above, +inf)     ->  min(limit, last)
// `limit` is exactly representable and below 2^63, so the conversion is
// defined for every q; `last` is at most n-2. The index is the floor of a
// rounded product, so a query within rounding of a knot may land on either
// side of it.
class UniformIndex {
public:
    UniformIndex(double x0, double inv_step, double limit, std::size_t last) noexcept
        : x0_(x0), inv_step_(inv_step), limit_(limit), last_(last) {}

    std::size_t operator()(double q) const noexcept {
        const double f = std::floor((q - x0_) * inv_step_);
        std::int64_t s = 0;
        if (f >= limit_) {
            s = static_cast<std::int64_t>(limit_);
        } else if (f > 0.0) {
            s = static_cast<std::int64_t>(f);
        }
        return std::min(static_cast<std::size_t>(s), last_);
    }

private:
    double x0_;
    double inv_step_;
    double limit_;
    std::size_t last_;
};

// The limit of the index when a family states none: 2^53, above any grid a
// machine can hold.
inline constexpr double no_index_limit = 9007199254740992.0;

// ---- bisection ------------------------------------------------------------------

// Segment search by bisection, the segment with x[s] <= q < x[s+1], clamped
// to the segments there are:
//   q < x[1] (q < x[0] and NaN included)   ->  0
//   x[k] <= q < x[k+1], 1 <= k <= n-3      ->  k      (a knot hit x[k] == q gives k)
//   q >= x[n-2]                            ->  n-2
// that is clamp(upper_bound(x, q) - 1, 0, n-2). The loop has no branch on the
// data: it halves the window [base, base + len) by a conditional move, and
// the probe base + half always lies inside [0, n). It searches B queries at
// once, walking down the halvings together so that their independent loads
// overlap; the window lengths depend on n alone, so each query gets exactly
// the index it would get on its own.
//
// With NaN among the knots a probe on NaN fails like a knot above q, and
// the result stays in [0, n-2]. The raw base b before the clamp keeps two
// facts for any outcome of the probes: b = 0 or x[b] <= q (the base moves
// only onto a probe that held), and b = n-1 or not x[b+1] <= q (the window
// always ends at n, at a failed probe, or one past a failed probe in its
// last place; the last halving, of length 2, probes b+1). So the segment
// found holds q, or has a NaN end, or is an end segment for q outside the
// knots: it never yields a finite value from the wrong place.
template <std::size_t B>
void bisect_segments(const double* x, std::size_t n, const double* q, std::size_t* s) noexcept {
    std::size_t base[B] = {};
    for (std::size_t len = n; len > 1; len -= len / 2) {
        const std::size_t half = len / 2;
        for (std::size_t j = 0; j < B; ++j) base[j] = (x[base[j] + half] <= q[j]) ? base[j] + half : base[j];
    }
    for (std::size_t j = 0; j < B; ++j) s[j] = std::min(base[j], n - 2);
}

inline std::size_t bisect_segment(const double* x, std::size_t n, double q) noexcept {
    std::size_t s;
    bisect_segments<1>(x, n, &q, &s);
    return s;
}

// ---- forward cursors for a non-decreasing batch ----------------------------------

// The cursor that stops at the first knot >= q, for families that settle
// the ends before they search: the loop hands it only queries with
// x[0] < q < x[n-1] (and a lone NaN query), and it answers the segment with
// x[s] < q <= x[s+1]:
//   x[k] < q < x[k+1]         ->  k
//   q == x[k], 1 <= k <= n-2  ->  k-1    (an inner knot takes the segment to its left)
//   q NaN (a batch of one)    ->  n-2
// It starts at segment 0 and never moves back: over a non-decreasing batch
// it walks the knots once. A NaN knot counts as below q, so the walk passes
// it; the segment found has x[s+1] >= q (or s = n-2), and it holds q unless
// one of its ends is NaN.
class LeftCursor {
public:
    LeftCursor(const double* x, std::size_t n) noexcept : x_(x), n_(n) {}

    std::size_t operator()(double q) noexcept {
        std::size_t k = c_ + 1;
        while (k < n_ - 1 && !(q <= x_[k])) ++k;
        c_ = k - 1;
        return c_;
    }

private:
    const double* x_;
    std::size_t n_;
    std::size_t c_ = 0;
};

// The cursor that counts the knots <= q, u, for every query, and answers the
// segment that bisection answers, clamp(u - 1, 0, n-2):
//   q < x[0]                 ->  u = 0  ->  0
//   x[k] <= q < x[k+1]       ->  u = k+1 -> k    (a knot hit x[k] == q gives k)
//   q >= x[n-1]              ->  u = n  ->  n-2
//   q NaN (a batch of one)   ->  u = n  ->  n-2
// The count starts at 0 and never goes back. A NaN knot is counted as passed,
// so one NaN knot does not hold the count for the rest of the batch; the
// segment found then holds q unless one of its ends is NaN.
class CountCursor {
public:
    CountCursor(const double* x, std::size_t n) noexcept : x_(x), n_(n) {}

    std::size_t operator()(double q) noexcept {
        while (u_ < n_ && !(q < x_[u_])) ++u_;
        return u_ == 0 ? 0 : std::min(u_ - 1, n_ - 2);
    }

private:
    const double* x_;
    std::size_t n_;
    std::size_t u_ = 0;
};

// ---- the evaluation loop ---------------------------------------------------------

// What a family supplies:
//   Cursor          LeftCursor (the family settles q <= x[0] and q >= x[n-1]
//                   by its end rule, before any search) or CountCursor (the
//                   family has no end rule)
//   index_limit     the cap of the equal-spacing index before n-2
//   piece(q, s)     the value at q of the piece that segment s selects
//   value(q, s)     the family's value at q given the segment s that a search
//                   found: piece(q, s) with the end rules applied; s is valid
//                   for every q, ends included, so the rules can be applied
//                   after the piece is computed, without a branch
// A family with fewer than two knots answers on its own and never gets here.
template <class P>
concept Pieces = std::copyable<P> && requires(const P& p, double q, std::size_t s) {
    requires std::same_as<typename P::Cursor, LeftCursor> || std::same_as<typename P::Cursor, CountCursor>;
    { P::index_limit } -> std::convertible_to<double>;
    { p.piece(q, s) } noexcept -> std::same_as<double>;
    { p.value(q, s) } noexcept -> std::same_as<double>;
};

template <Pieces P>
UniformIndex uniform_index(std::span<const double> x, double inv_step) noexcept {
    return UniformIndex(x[0], inv_step, P::index_limit, x.size() - 2);
}

// Bisection has no answer for a NaN query: the query itself is the value.
template <Pieces P>
double eval_bisected(const P& p, std::span<const double> x, double q) noexcept {
    if (std::isnan(q)) return q;
    return p.value(q, bisect_segment(x.data(), x.size(), q));
}

// One query: the equal-spacing index when the grid has one, bisection
// otherwise.
template <Pieces P>
double eval_one(const P& p, std::span<const double> x, std::optional<double> inv_step, double q) noexcept {
    if (inv_step) return p.value(q, uniform_index<P>(x, *inv_step)(q));
    return eval_bisected(p, x, q);
}

// A batch, into out (as long as xs). A non-decreasing batch takes the
// family's forward cursor, whatever the grid; an unsorted one takes the
// equal-spacing index, or bisection in blocks of eight queries. Every query
// is computed by its path's rule alone, so blocks split anywhere give the
// same bits. The unsorted loops have no branch on the data (the family's end
// rules are selections), so that queries flow through the pipeline side by
// side.
template <Pieces P>
void eval_batch(const P& pieces, std::span<const double> x, std::optional<double> inv_step,
                std::span<const double> xs, std::span<double> out) noexcept {
    const P p = pieces;
    const std::size_t m = xs.size();
    if (is_sorted_batch(xs)) {
        typename P::Cursor cursor(x.data(), x.size());
        if constexpr (std::same_as<typename P::Cursor, LeftCursor>) {
            const double first = x[0];
            const double last = x[x.size() - 1];
            for (std::size_t i = 0; i < m; ++i) {
                const double q = xs[i];
                // The ends leave the cursor where it is; every segment serves them.
                out[i] = (q <= first || q >= last) ? p.value(q, 0) : p.piece(q, cursor(q));
            }
        } else {
            for (std::size_t i = 0; i < m; ++i) out[i] = p.piece(xs[i], cursor(xs[i]));
        }
        return;
    }
    if (inv_step) {
        const UniformIndex index = uniform_index<P>(x, *inv_step);
        for (std::size_t i = 0; i < m; ++i) out[i] = p.value(xs[i], index(xs[i]));
        return;
    }
    constexpr std::size_t block = 8;
    std::size_t i = 0;
    for (; i + block <= m; i += block) {
        const double* q = xs.data() + i;
        std::size_t segment[block];
        bisect_segments<block>(x.data(), x.size(), q, segment);
        for (std::size_t j = 0; j < block; ++j) out[i + j] = std::isnan(q[j]) ? q[j] : p.value(q[j], segment[j]);
    }
    for (; i < m; ++i) out[i] = eval_bisected(p, x, xs[i]);
}

// The checks of a batch, in their order: fitted, then equal lengths.
inline Status check_batch(bool fitted, const NotFittedHint& hint, std::span<const double> xs,
                          std::span<double> out) {
    if (!fitted) return InterpolationError::not_fitted(hint);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    return Status::success();
}

// What a family on strictly increasing knots keeps beside its pieces: the
// knots as the last successful fit took them, the equal-spacing reciprocal
// and the fitted flag; and its evaluations, checked in their order. A family
// makes this its friend and offers `Pieces pieces() const noexcept`, which
// is called on a fitted family only.
class Knots {
public:
    bool fitted() const noexcept { return fitted_; }
    std::span<const double> x() const noexcept { return x_; }
    std::optional<double> inv_step() const noexcept { return inv_step_; }

    // Takes the knots of a fit whose pieces are computed and stored; the
    // family is fitted from here on.
    void commit(std::vector<double> x) noexcept {
        inv_step_ = uniform_inv_step(x);
        x_ = std::move(x);
        fitted_ = true;
    }

    template <class Family>
    Result<double> eval(const Family& family, double q) const noexcept {
        if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
        return eval_one(family.pieces(), x_, inv_step_, q);
    }

    template <class Family>
    Status eval_many(const Family& family, std::span<const double> xs, std::span<double> out) const {
        Status checked = check_batch(fitted_, hint::fit_xy, xs, out);
        if (checked) eval_batch(family.pieces(), x_, inv_step_, xs, out);
        return checked;
    }

private:
    std::vector<double> x_;
    std::optional<double> inv_step_;
    bool fitted_ = false;
};

}  // namespace ondrivo::detail
