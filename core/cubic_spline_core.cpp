#include "core/cubic_spline_core.hpp"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace ondrivo {

namespace {

constexpr const char* too_few_text = "Cubic spline interpolation requires at least 2 data points";
constexpr const char* periodic_one_end_text = "periodic end conditions must be set at both ends";
constexpr const char* periodic_y_text = "y[0] must equal y[-1] for a periodic spline";

// The pieces are built in their own array, which is also the scratch space
// of the solve, so that a fit allocates nothing else (under every end
// condition: see forward_sweep for the others' layout). While it runs, piece i
// holds a = y[i], b = delta[i] = (y[i+1] - y[i]) / h[i], x_start = x[i], and
// for the unknown c[i] (half the second derivative at knot i; row r of the
// system below belongs to c[r+1]) its row's sweep values u' in d and q' in c,
// q' being replaced by c[i] itself in the back substitution. The spacing
// h[i] = x[i+1] - x[i] is formed again wherever it is needed: the same double
// each time.

double spacing(std::span<const double> x, std::size_t i) noexcept { return x[i + 1] - x[i]; }

// Piece i as the solve starts it: a = y[i], b = delta[i], x_start = x[i].
SplineSegment started_piece(std::span<const double> x, std::span<const double> y, std::size_t i) noexcept {
    return {y[i], (y[i + 1] - y[i]) / spacing(x, i), 0.0, 0.0, x[i]};
}

// Piece i made final from its c = c[i] and c_next = c[i+1]:
// b = delta[i] - (2c + c_next) h / 3 and d = (c_next - c) / (3h).
void finish_piece(std::span<const double> x, SplineSegment& piece, std::size_t i, double c_next) noexcept {
    const double c = piece.c;
    const double h = spacing(x, i);
    piece.b = piece.b - (2.0 * c + c_next) * h / 3.0;
    piece.d = (c_next - c) / (3.0 * h);
}

// The pieces for n >= 4: half the second derivatives at the knots, c, from
// the spacings h and the divided differences delta, and the pieces' b and d
// from them. The inner values solve the m = n - 2 rows
//   h[r] c[r] + 2 (h[r] + h[r+1]) c[r+1] + h[r+1] c[r+2] = 3 (delta[r+1] - delta[r]),
// where the not-a-knot conditions (equal third derivatives on pieces 0 and
// 1, and on pieces n-3 and n-2) eliminate c[0] from the first row and c[n-1]
// from the last:
//   row 0    diagonal (h0 + h1)(h0 + 2 h1) / h1 = (2 h1^2 + 3 h0 h1 + h0^2) / h1,
//            super-diagonal (h1^2 - h0^2) / h1
//   row m-1  sub-diagonal (a^2 - b^2) / a, diagonal (2 a^2 + 3 a b + b^2) / a,
//            with a = h[n-3], b = h[n-2]
// Sums are added from left to right, 2 h^2 is 2 * (h * h) and 3 h0 h1 is
// (3 * h0) * h1. The Thomas sweep runs without pivoting: for strictly
// increasing knots the rows are strictly diagonally dominant. The end
// values follow from the same conditions.
//
// The sweep is one chain of dependent operations (a division among them),
// which leaves the processor idle but for it; the pieces are started inside
// it, ahead of their use, and made final inside the back substitution as
// soon as both their c are known, so that that work fills the idle time.
// Every value is the one its formula gives.
void not_a_knot_pieces(std::span<const double> x, std::span<const double> y,
                       std::span<SplineSegment> pieces) noexcept {
    const std::size_t n = x.size();
    const std::size_t m = n - 2;
    const auto h = [x](std::size_t i) { return spacing(x, i); };
    const auto delta = [pieces](std::size_t i) { return pieces[i].b; };
    for (std::size_t i = 0; i < 3; ++i) pieces[i] = started_piece(x, y, i);

    const double h0 = h(0);
    const double h1 = h(1);
    const double g0 = (2.0 * (h1 * h1) + 3.0 * h0 * h1 + h0 * h0) / h1;  // (h0 + h1)(h0 + 2 h1) / h1
    const double u0 = (h1 * h1 - h0 * h0) / h1;
    pieces[1].d = u0 / g0;                          // u'[0]
    pieces[1].c = 3.0 * (delta(1) - delta(0)) / g0;  // q'[0]

    const double a = h(n - 3);
    const double b = h(n - 2);
    // The previous row's u' and q' are carried in registers: the sweep is one
    // chain of dependent operations, and a store and a load of each would
    // lengthen it.
    double u_prev = pieces[1].d;
    double q_prev = pieces[1].c;
    for (std::size_t r = 1; r < m; ++r) {
        if (r + 2 < n - 1) pieces[r + 2] = started_piece(x, y, r + 2);
        const bool last = r == m - 1;
        const double s = last ? (a * a - b * b) / a : h(r);
        const double g = last ? (2.0 * (a * a) + 3.0 * a * b + b * b) / a : 2.0 * (h(r) + h(r + 1));
        const double q = 3.0 * (delta(r + 1) - delta(r));
        const double w = 1.0 / (g - s * u_prev);
        if (!last) {
            u_prev = h(r + 1) * w;
            pieces[r + 1].d = u_prev;
        }
        q_prev = w * (q - q_prev * s);
        pieces[r + 1].c = q_prev;
    }

    // Back substitution: c[m] = q'[m-1] is in place already; c[r+2], just
    // found, is carried in a register too. Piece r+1 is final once c[r+1]
    // is (its u' in d read for the last time).
    double c_next = pieces[m].c;
    for (std::size_t r = m - 1; r-- > 0;) {
        const double c = pieces[r + 1].c - c_next * pieces[r + 1].d;
        pieces[r + 1].c = c;
        finish_piece(x, pieces[r + 1], r + 1, c_next);
        c_next = c;
    }

    pieces[0].c = ((h0 + h1) * pieces[1].c - h0 * pieces[2].c) / h1;
    finish_piece(x, pieces[0], 0, pieces[1].c);
    const double c_last = ((a + b) * pieces[n - 2].c - b * pieces[n - 3].c) / a;
    finish_piece(x, pieces[n - 2], n - 2, c_last);
}

// ---- the other end conditions ---------------------------------------------------

// One row of the system, for the unknown c[i]: the sub-diagonal s (the
// factor of c[i-1]), the diagonal g, the super-diagonal u (of c[i+1]) and
// the right-hand side q.
struct Row {
    double s, g, u, q;
};

// The rows of the system under end conditions other than not-a-knot at both
// ends, with h and delta as in not_a_knot_pieces (delta[i] read from piece
// i's b, which the solve leaves alone until the pieces are finished):
//   inner row i        h[i-1] c[i-1] + 2 (h[i-1] + h[i]) c[i] + h[i] c[i+1]
//                      = 3 (delta[i] - delta[i-1])
//   second derivative v at either end:   c = v / 2          (g = 1)
//   first derivative v at the left:      2 h0 c0 + h0 c1 = 3 (delta0 - v)
//   first derivative v at the right:     h c[n-2] + 2 h c[n-1] = 3 (v - delta[n-2]),
//                                        h = h[n-2]
//   not-a-knot at the left only:   c0 eliminated, row 1 as not_a_knot_pieces'
//                                  row 0; at the right only: c[n-1]
//                                  eliminated, row n-2 as its row m-1
//   periodic row i     the inner row with i-1 taken cyclically over the n-1
//                      unknowns c[0 .. n-2] (c[n-1] = c[0]): row 0 reads
//                      h[n-2] and delta[n-2] as its left neighbours, its
//                      s the factor of c[n-2], and row n-2's u that of c[0]
// The unknowns are c[first] .. c[last]: first = 1 under not-a-knot at the
// left, else 0; last = n-2 under not-a-knot at the right, else n-1. With two
// points a not-a-knot or periodic end has no second knot to speak of: it
// takes the slope delta0 as a first derivative (n = 2 periodic data are
// constant, so the line is flat).
class EndRows {
public:
    EndRows(std::span<const double> x, std::span<const SplineSegment> pieces, SplineEnds ends) noexcept
        : x_(x), pieces_(pieces), n_(x.size()), left_(settled(ends.left)), right_(settled(ends.right)) {}

    std::size_t first() const noexcept { return left_.kind == SplineEndKind::not_a_knot ? 1 : 0; }
    std::size_t last() const noexcept { return right_.kind == SplineEndKind::not_a_knot ? n_ - 2 : n_ - 1; }
    bool not_a_knot_left() const noexcept { return first() == 1; }
    bool not_a_knot_right() const noexcept { return last() == n_ - 2; }

    Row operator()(std::size_t i) const noexcept {
        if (i == 0) return left_.kind == SplineEndKind::second_derivative
                               ? Row{0.0, 1.0, 0.0, left_.value / 2.0}
                               : Row{0.0, 2.0 * h(0), h(0), 3.0 * (delta(0) - left_.value)};
        if (i == n_ - 1) {
            const double b = h(n_ - 2);
            return right_.kind == SplineEndKind::second_derivative
                       ? Row{0.0, 1.0, 0.0, right_.value / 2.0}
                       : Row{b, 2.0 * b, 0.0, 3.0 * (right_.value - delta(n_ - 2))};
        }
        const double q = 3.0 * (delta(i) - delta(i - 1));
        if (i == 1 && not_a_knot_left()) {
            const double h0 = h(0);
            const double h1 = h(1);
            return {0.0, (2.0 * (h1 * h1) + 3.0 * h0 * h1 + h0 * h0) / h1, (h1 * h1 - h0 * h0) / h1, q};
        }
        if (i == n_ - 2 && not_a_knot_right()) {
            const double a = h(n_ - 3);
            const double b = h(n_ - 2);
            return {(a * a - b * b) / a, (2.0 * (a * a) + 3.0 * a * b + b * b) / a, 0.0, q};
        }
        return inner(i - 1, i);
    }

    // Periodic row i of the n-1 unknowns.
    Row cyclic(std::size_t i) const noexcept { return inner(i == 0 ? n_ - 2 : i - 1, i); }

    double h(std::size_t i) const noexcept { return spacing(x_, i); }

private:
    SplineEnd settled(SplineEnd end) const noexcept {
        if (n_ == 2 && (end.kind == SplineEndKind::not_a_knot || end.kind == SplineEndKind::periodic)) {
            return {SplineEndKind::first_derivative, delta(0)};
        }
        return end;
    }
    double delta(std::size_t i) const noexcept { return pieces_[i].b; }
    // The inner row of c[i] with c[k] its left neighbour.
    Row inner(std::size_t k, std::size_t i) const noexcept {
        const double hl = h(k);
        const double hr = h(i);
        return {hl, 2.0 * (hl + hr), hr, 3.0 * (delta(i) - delta(k))};
    }

    std::span<const double> x_;
    std::span<const SplineSegment> pieces_;
    std::size_t n_;
    SplineEnd left_;
    SplineEnd right_;
};

// No column beside the system.
struct NoColumn {};

// The Thomas forward sweep over the rows first .. last of a tridiagonal
// system, as in not_a_knot_pieces:
//   u'[first] = u / g, q'[first] = q / g;
//   w = 1 / (g - s u'[i-1]),  u'[i] = u w (but for the last row),
//   q'[i] = w (q - q'[i-1] s).
// Row i's u' goes to piece i's d and q' to its c, for the rows that have a
// piece (i <= n-2); the last row's q' is returned. The first row's s and the
// last row's u are not read. With a column e (the cyclic system's,
// `column(i)`), its sweep values e'[first] = e / g, e'[i] = w (e - e'[i-1] s)
// go to the pieces' a.
template <class Rows, class Column>
double forward_sweep(const Rows& row, std::size_t first, std::size_t last, std::span<SplineSegment> pieces,
                     const Column& column) noexcept {
    constexpr bool bordered = !std::same_as<Column, NoColumn>;
    const Row r0 = row(first);
    double u_prev = r0.u / r0.g;
    double q_prev = r0.q / r0.g;
    double e_prev = 0.0;
    if constexpr (bordered) e_prev = column(first) / r0.g;
    const auto store = [&](std::size_t i) {
        if (i >= pieces.size()) return;
        pieces[i].d = u_prev;
        pieces[i].c = q_prev;
        if constexpr (bordered) pieces[i].a = e_prev;
    };
    store(first);
    for (std::size_t i = first + 1; i <= last; ++i) {
        const Row r = row(i);
        const double w = 1.0 / (r.g - r.s * u_prev);
        if (i < last) u_prev = r.u * w;
        q_prev = w * (r.q - q_prev * r.s);
        if constexpr (bordered) e_prev = w * (column(i) - e_prev * r.s);
        store(i);
    }
    return q_prev;
}

// The back substitution of the rows first .. top-1 that have a piece, from
// c[top] = c_top: c[i] = q'[i] - c[i+1] u'[i] into piece i's c, and with a
// column the same for its sweep values in the pieces' a.
template <bool Bordered>
void back_substitute(std::span<SplineSegment> pieces, std::size_t first, std::size_t top, double c_top,
                     double e_top = 0.0) noexcept {
    double c_next = c_top;
    double e_next = e_top;
    for (std::size_t i = top; i-- > first;) {
        const double c = pieces[i].c - c_next * pieces[i].d;
        pieces[i].c = c;
        c_next = c;
        if constexpr (Bordered) {
            const double e = pieces[i].a - e_next * pieces[i].d;
            pieces[i].a = e;
            e_next = e;
        }
    }
}

// The pieces under first or second derivative conditions, or not-a-knot at
// one end only, from the rows of EndRows: one tridiagonal solve for
// c[first .. last], then the eliminated end values by the not-a-knot
// extrapolation of not_a_knot_pieces, then every piece from its two c.
// c[n-1], which has no piece, is kept in a register.
void end_pieces(std::span<const double> x, std::span<const double> y, SplineEnds ends,
                std::span<SplineSegment> pieces) noexcept {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i + 1 < n; ++i) pieces[i] = started_piece(x, y, i);
    const EndRows rows(x, pieces, ends);
    const std::size_t first = rows.first();
    const std::size_t last = rows.last();
    const double c_last = forward_sweep(rows, first, last, pieces, NoColumn{});
    back_substitute<false>(pieces, first, last, c_last);

    double c_end = c_last;  // c[n-1]
    const auto c = [&](std::size_t i) { return i == n - 1 ? c_end : pieces[i].c; };
    if (rows.not_a_knot_left()) {
        const double h0 = rows.h(0);
        const double h1 = rows.h(1);
        pieces[0].c = ((h0 + h1) * c(1) - h0 * c(2)) / h1;
    }
    if (rows.not_a_knot_right()) {
        const double a = rows.h(n - 3);
        const double b = rows.h(n - 2);
        c_end = ((a + b) * pieces[n - 2].c - b * c(n - 3)) / a;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) finish_piece(x, pieces[i], i, c(i + 1));
}

// The pieces of a periodic spline, n >= 3: the m = n - 1 unknowns
// c[0 .. m-1] (c[n-1] = c[0]) solve the cyclic rows of EndRows. Bordering
// keeps the solve tridiagonal and O(n): rows 0 .. m-2 are a tridiagonal
// system T in c[0 .. m-2] once c[m-1] is moved to a column e beside it (row
// 0's wrap-around factor s[0], and row m-2's super-diagonal u[m-2]; both in
// e[0] when m = 2). So c[i] = p[i] - r[i] c[m-1] with T p = q and T r = e,
// solved in one sweep, and the last row, whose s[m-1] is the factor of
// c[m-2] and whose u[m-1] that of c[0], gives
//   c[m-1] = (q[m-1] - s[m-1] p[m-2] - u[m-1] p[0]) / (g[m-1] - s[m-1] r[m-2] - u[m-1] r[0]).
// T is strictly diagonally dominant, and so is the whole cyclic system. The
// sweep keeps r in the pieces' a, which takes y[i] again at the end.
void periodic_pieces(std::span<const double> x, std::span<const double> y, SplineEnds ends,
                     std::span<SplineSegment> pieces) noexcept {
    const std::size_t n = x.size();
    const std::size_t m = n - 1;
    for (std::size_t i = 0; i + 1 < n; ++i) pieces[i] = started_piece(x, y, i);
    const EndRows rows(x, pieces, ends);
    // The sweep reads neither row 0's s nor row m-2's u: they are the column's.
    const auto row = [&](std::size_t i) { return rows.cyclic(i); };
    const auto column = [&](std::size_t i) {
        const Row r = rows.cyclic(i);
        if (m == 2) return r.s + r.u;
        return i == 0 ? r.s : (i == m - 2 ? r.u : 0.0);
    };
    const double p_top = forward_sweep(row, 0, m - 2, pieces, column);
    back_substitute<true>(pieces, 0, m - 2, p_top, pieces[m - 2].a);

    const Row r = rows.cyclic(m - 1);
    const SplineSegment& top = pieces[m - 2];
    const SplineSegment& bottom = pieces[0];
    const double c_last = (r.q - r.s * top.c - r.u * bottom.c) / (r.g - r.s * top.a - r.u * bottom.a);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        pieces[i].c = pieces[i].c - pieces[i].a * c_last;
        pieces[i].a = y[i];
    }
    pieces[m - 1].c = c_last;
    for (std::size_t i = 0; i + 1 < n; ++i) finish_piece(x, pieces[i], i, pieces[i + 2 < n ? i + 1 : 0].c);
}

// ---- the periodic spline's queries ----------------------------------------------

// A query moved into the period [x[0], x[n-1]] of a periodic spline: q
// outside the knots becomes x[0] + r, r = fmod(q - x[0], P) plus P when it is
// negative, P = x[n-1] - x[0]; q inside (x[n-1] included) and NaN stay as
// they are, +-inf become NaN.
class Period {
public:
    explicit Period(std::span<const double> x) noexcept
        : first_(x.front()), last_(x.back()), length_(x.back() - x.front()) {}

    double operator()(double q) const noexcept {
        if (!(q < first_ || q > last_)) return q;
        return place(q).w;
    }

    // The index k of q's period (a whole number: q - x[0] - r is k periods,
    // up to one rounding before the division by P) and q's place w.
    struct Place {
        double k, w;
    };
    Place place(double q) const noexcept {
        if (!(q < first_ || q > last_)) return {0.0, q};
        const double d = q - first_;
        double r = std::fmod(d, length_);
        double k = std::round((d - r) / length_);
        if (r < 0.0) {
            r += length_;
            k -= 1.0;
        }
        return {k, first_ + r};
    }

private:
    double first_, last_, length_;
};

// The integral over [a, b], a < b, of the pieces as they stand, 0 for an
// empty part.
double area_or_zero(const detail::CubicPieces& cubic, double a, double b) noexcept {
    return a < b ? cubic.area(a, b) : 0.0;
}

}  // namespace

Result<CubicSplineCore> CubicSplineCore::create(SplineEnds ends) {
    const bool left = ends.left.kind == SplineEndKind::periodic;
    const bool right = ends.right.kind == SplineEndKind::periodic;
    if (left != right) return Status::fixed(periodic_one_end_text);
    CubicSplineCore core;
    core.ends_ = ends;
    return core;
}

Status CubicSplineCore::fit(std::vector<double> x, std::span<const double> y) {
    if (Status checked = detail::check_increasing_fit(x, y, 2, too_few_text); !checked) return checked;
    const std::size_t n = x.size();
    if (periodic() && !(y[0] == y[n - 1])) return Status::fixed(periodic_y_text);

    // Past the checks nothing can fail: the last fit's array may be taken.
    std::vector<SplineSegment> pieces = cubic_.take_storage(n - 1);
    if (ends_.left.kind != SplineEndKind::not_a_knot || ends_.right.kind != SplineEndKind::not_a_knot) {
        if (periodic() && n >= 3) {
            periodic_pieces(x, y, ends_, pieces);
        } else {
            end_pieces(x, y, ends_, pieces);
        }
    } else if (n >= 4) {
        not_a_knot_pieces(x, y, pieces);
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) pieces[i] = started_piece(x, y, i);
        double c_last = 0.0;  // two points: a straight line
        if (n == 3) {
            // The one parabola through three points.
            c_last = (pieces[1].b - pieces[0].b) / (spacing(x, 0) + spacing(x, 1));
            pieces[0].c = c_last;
            pieces[1].c = c_last;
        }
        for (std::size_t i = 0; i + 1 < n; ++i) finish_piece(x, pieces[i], i, i + 2 < n ? pieces[i + 1].c : c_last);
    }
    // Nothing has changed so far but the array the pieces took over; from
    // here on nothing can fail.
    cubic_.commit(std::move(x), std::move(pieces));
    if (periodic()) {
        const std::span<const double> knots = cubic_.x();
        period_integral_ = knots.front() < knots.back() ? cubic_.area(knots.front(), knots.back())
                                                        : std::numeric_limits<double>::quiet_NaN();
    }
    return Status::success();
}

double CubicSplineCore::in_period(double q) const noexcept {
    const std::span<const double> x = cubic_.x();
    return x.empty() ? q : Period(x)(q);
}

Result<double> CubicSplineCore::eval(double q) const noexcept {
    return cubic_.eval(periodic() ? in_period(q) : q);
}

bool CubicSplineCore::try_eval(double q, double& out) const noexcept {
    if (periodic()) [[unlikely]] q = in_period(q);
    return cubic_.try_eval(q, out);
}

// A periodic batch, after eval_many's checks: chunks of queries moved into
// the period on the stack, each handed to `batch` as a batch of its own.
template <class Batch>
Status CubicSplineCore::in_period_batch(std::span<const double> xs, std::span<double> out,
                                        const Batch& batch) const {
    Status checked = detail::check_batch(cubic_.fitted(), hint::fit_xy, xs, out);
    if (!checked) return checked;
    const Period period(cubic_.x());
    constexpr std::size_t chunk = 256;
    double q[chunk];
    for (std::size_t begin = 0; begin < xs.size(); begin += chunk) {
        const std::size_t count = std::min(chunk, xs.size() - begin);
        for (std::size_t j = 0; j < count; ++j) q[j] = period(xs[begin + j]);
        if (Status done = batch(std::span<const double>(q, count), out.subspan(begin, count)); !done) return done;
    }
    return checked;
}

Status CubicSplineCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!periodic()) return cubic_.eval_many(xs, out);
    return in_period_batch(xs, out, [this](std::span<const double> q, std::span<double> o) {
        return cubic_.eval_many(q, o);
    });
}

Result<double> CubicSplineCore::derivative(double q, std::size_t order) const {
    return cubic_.derivative(periodic() ? in_period(q) : q, order);
}

Status CubicSplineCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    if (!periodic()) return cubic_.derivative_many(order, xs, out);
    return in_period_batch(xs, out, [this, order](std::span<const double> q, std::span<double> o) {
        return cubic_.derivative_many(order, q, o);
    });
}

Result<double> CubicSplineCore::integrate(double a, double b) const {
    if (!periodic()) return cubic_.integrate(a, b);
    if (!cubic_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return detail::oriented_integral(a, b, [this](double lo, double hi) { return integrate_periodic(lo, hi); });
}

// lo < hi, neither NaN. Each bound as the index k of its period and its
// place w in it, and
//   k(lo) == k(hi)   the integral from w(lo) to w(hi)
//   otherwise        from w(lo) to x[n-1], plus (k(hi) - k(lo) - 1) times
//                    the integral over one period, plus from x[0] to w(hi)
// added in that order. A bound inside the knots has k = 0 and w = q, so
// [lo, hi] inside them gives the frame's own sum, bit for bit. A bound at
// +-inf gives NaN.
double CubicSplineCore::integrate_periodic(double lo, double hi) const noexcept {
    if (std::isinf(lo) || std::isinf(hi)) return std::numeric_limits<double>::quiet_NaN();
    const std::span<const double> x = cubic_.x();
    const double first = x.front();
    const double last = x.back();
    const Period period(x);
    const Period::Place from = period.place(lo);
    const Period::Place to = period.place(hi);
    if (from.k == to.k) return area_or_zero(cubic_, from.w, to.w);
    double sum = area_or_zero(cubic_, from.w, last);
    sum += (to.k - from.k - 1.0) * period_integral_;
    sum += area_or_zero(cubic_, first, to.w);
    return sum;
}

}  // namespace ondrivo
