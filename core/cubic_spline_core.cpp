#include "core/cubic_spline_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/simd.hpp"

namespace ondrivo {

namespace {

constexpr const char* too_few_text = "Cubic spline interpolation requires at least 2 data points";
constexpr const char* periodic_one_end_text = "periodic end conditions must be set at both ends";
constexpr const char* periodic_y_text = "y[0] must equal y[-1] for a periodic spline";

// The pieces are built in their own array, which is also the scratch space
// of the solve, so that a fit allocates nothing else. While it runs, piece i
// holds a = y[i], b = delta[i] = (y[i+1] - y[i]) / h[i], x_start = x[i], and
// for the unknown c[i] (half the second derivative at knot i) its row's
// sweep values: q' in c, replaced by c[i] itself in the back substitution,
// and u' in x_start, x[i] again once the back substitution has read it (a
// periodic solve keeps its column's in a). u' and q' are kept apart so
// that the compiler does not pack their products into one vector: the
// shuffles would lengthen the sweep's chain. The spacing h[i] = x[i+1] - x[i]
// is formed again wherever it is needed: the same double each time.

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

// The integral of finished piece i over its segment, as CubicPieces::area
// takes it: F(x[i+1] - x_start) - F(x[i] - x_start), with the antiderivative
// F(t) = ((((d * 0.25) * t + c / 3) * t + b * 0.5) * t + a) * t.
double whole_piece_area(std::span<const double> x, const SplineSegment& p, std::size_t i) noexcept {
    return detail::cubic_antiderivative(p.a, p.b, p.c, p.d, x[i + 1] - p.x_start) -
           detail::cubic_antiderivative(p.a, p.b, p.c, p.d, x[i] - p.x_start);
}

// The system for c[0 .. n-1], from the spacings h and the divided
// differences delta. Its inner rows are the same under every end condition:
//   row i    h[i-1] c[i-1] + 2 (h[i-1] + h[i]) c[i] + h[i] c[i+1] = 3 (delta[i] - delta[i-1])
// (sub-diagonal s, diagonal g, super-diagonal u, right-hand side q); the
// conditions give the first row and the last:
//   second derivative v at either end   c = v / 2                  (g = 1, s or u 0)
//   first derivative v at the left      2 h0 c0 + h0 c1 = 3 (delta0 - v)
//   first derivative v at the right     h c[n-2] + 2 h c[n-1] = 3 (v - delta[n-2]),  h = h[n-2]
//   not-a-knot at the left              equal third derivatives on pieces 0 and 1
//            eliminate c0 from row 1, the first row then:
//            g = (h0 + h1)(h0 + 2 h1) / h1 = (2 h1^2 + 3 h0 h1 + h0^2) / h1,
//            u = (h1^2 - h0^2) / h1, q that of the inner row 1
//   not-a-knot at the right             likewise c[n-1] from row n-2, with
//            a = h[n-3], b = h[n-2]: s = (a^2 - b^2) / a,
//            g = (2 a^2 + 3 a b + b^2) / a, q that of the inner row n-2
// Sums are added from left to right, 2 h^2 is 2 * (h * h) and 3 h0 h1 is
// (3 * h0) * h1. With two points a not-a-knot or periodic end has no second
// knot to speak of: it takes the slope delta0 as a first derivative (n = 2
// periodic data are constant, so the line is flat).

// The first row, that of c[first] (first = 1 under not-a-knot, else 0),
// and the last, that of c[last] (last = n-2 under not-a-knot, else n-1).
struct FirstRow {
    double g, u, q;
};

struct LastRow {
    double s, g, q;
};

// The end as the solve takes it: with two points, not-a-knot and periodic
// become the first derivative delta0.
SplineEnd settled(SplineEnd end, std::size_t n, double delta0) noexcept {
    if (n == 2 && (end.kind == SplineEndKind::not_a_knot || end.kind == SplineEndKind::periodic)) {
        return {SplineEndKind::first_derivative, delta0};
    }
    return end;
}

// The rows of a settled end, from the pieces it reads (0 and 1 at the left,
// n-3 and n-2 at the right) started.
FirstRow first_row(std::span<const double> x, std::span<const SplineSegment> pieces, SplineEnd end) noexcept {
    const double h0 = spacing(x, 0);
    switch (end.kind) {
        case SplineEndKind::second_derivative:
            return {1.0, 0.0, end.value / 2.0};
        case SplineEndKind::not_a_knot: {
            const double h1 = spacing(x, 1);
            return {(2.0 * (h1 * h1) + 3.0 * h0 * h1 + h0 * h0) / h1, (h1 * h1 - h0 * h0) / h1,
                    3.0 * (pieces[1].b - pieces[0].b)};
        }
        default:
            return {2.0 * h0, h0, 3.0 * (pieces[0].b - end.value)};
    }
}

LastRow last_row(std::span<const double> x, std::span<const SplineSegment> pieces, SplineEnd end) noexcept {
    const std::size_t n = x.size();
    const double b = spacing(x, n - 2);
    switch (end.kind) {
        case SplineEndKind::second_derivative:
            return {0.0, 1.0, end.value / 2.0};
        case SplineEndKind::not_a_knot: {
            const double a = spacing(x, n - 3);
            return {(a * a - b * b) / a, (2.0 * (a * a) + 3.0 * a * b + b * b) / a,
                    3.0 * (pieces[n - 2].b - pieces[n - 3].b)};
        }
        default:
            return {b, 2.0 * b, 3.0 * (end.value - pieces[n - 2].b)};
    }
}

// The pieces under every end condition, but for a periodic spline of n >= 3
// points and the not-a-knot one of fewer than 4: the Thomas sweep over the rows first .. last, without
// pivoting (for strictly increasing knots the rows are strictly diagonally
// dominant, the not-a-knot ones included),
//   first row   u' = u / g, q' = q / g
//   row i       w = 1 / (g - s u'[i-1]), u' = u w (but for the last row),
//               q' = w (q - q'[i-1] s),
// the back substitution c[i] = q'[i] - c[i+1] u'[i] from c[last] = q'[last],
// and the end values a not-a-knot condition eliminated,
//   c0     = ((h0 + h1) c1 - h0 c2) / h1
//   c[n-1] = ((a + b) c[n-2] - b c[n-3]) / a
// The sweep is one chain of dependent operations (a division among them),
// which leaves the processor idle but for it; the pieces are started inside
// it, ahead of their use, and made final inside the back substitution as
// soon as both their c are known, so that that work fills the idle time.
// The previous row's u' and q', and the c just found, are carried in
// registers: a store and a load of each would lengthen the chain. The ends'
// rows are worked out once, outside the loop over the inner rows. Every
// value is the one its formula gives.
void spline_pieces(std::span<const double> x, std::span<const double> y, SplineEnds ends,
                   std::span<SplineSegment> pieces) noexcept {
    const std::size_t n = x.size();
    const auto h = [x](std::size_t i) { return spacing(x, i); };
    const auto delta = [pieces](std::size_t i) { return pieces[i].b; };
    pieces[0] = started_piece(x, y, 0);
    const SplineEnd left = settled(ends.left, n, delta(0));
    const SplineEnd right = settled(ends.right, n, delta(0));
    const std::size_t first = left.kind == SplineEndKind::not_a_knot ? 1 : 0;
    const std::size_t last = right.kind == SplineEndKind::not_a_knot ? n - 2 : n - 1;
    // The first row reads pieces 0 and 1; row i starts piece i+1.
    for (std::size_t i = 1; i <= first + 1 && i + 1 < n; ++i) pieces[i] = started_piece(x, y, i);

    const FirstRow top = first_row(x, pieces, left);
    double u_prev = top.u / top.g;
    double q_prev = top.q / top.g;
    pieces[first].x_start = u_prev;
    pieces[first].c = q_prev;
    const auto inner = [&](std::size_t i) {
        const double hl = h(i - 1);
        const double hr = h(i);
        const double w = 1.0 / (2.0 * (hl + hr) - hl * u_prev);
        u_prev = hr * w;
        q_prev = w * (3.0 * (delta(i) - delta(i - 1)) - q_prev * hl);
        pieces[i].x_start = u_prev;
        pieces[i].c = q_prev;
    };
    // The inner rows before n-2 start the next piece; row n-2, inner when
    // c[n-1] is an unknown, has none to start.
    const std::size_t starting_end = std::min(last, n - 2);
    std::size_t i = first + 1;
    for (; i < starting_end; ++i) {
        pieces[i + 1] = started_piece(x, y, i + 1);
        inner(i);
    }
    if (i < last) inner(i);

    const LastRow bottom = last_row(x, pieces, right);
    const double w = 1.0 / (bottom.g - bottom.s * u_prev);
    const double c_end_row = w * (bottom.q - q_prev * bottom.s);  // c[last]
    // Piece k is final once c[k] is (its u' read for the last time).
    double c_next = c_end_row;
    if (last < n - 1) pieces[last].c = c_next;
    for (std::size_t k = last; k-- > first;) {
        const double c = pieces[k].c - c_next * pieces[k].x_start;
        pieces[k].c = c;
        pieces[k].x_start = x[k];
        finish_piece(x, pieces[k], k, c_next);
        c_next = c;
    }

    if (first == 1) {
        const double h0 = h(0);
        const double h1 = h(1);
        const double c2 = n == 3 ? c_end_row : pieces[2].c;
        pieces[0].c = ((h0 + h1) * pieces[1].c - h0 * c2) / h1;
        finish_piece(x, pieces[0], 0, pieces[1].c);
    }
    if (last == n - 2) {
        const double a = h(n - 3);
        const double b = h(n - 2);
        const double c_last = ((a + b) * pieces[n - 2].c - b * pieces[n - 3].c) / a;
        finish_piece(x, pieces[n - 2], n - 2, c_last);
    }
}

// The pieces of a periodic spline, n >= 3: the m = n - 1 unknowns
// c[0 .. m-1] (c[n-1] = c[0]) solve the cyclic system: the inner rows, row
// 0 reading h[m-1] and delta[m-1] as its left neighbours (its s the factor
// of c[m-1]), row m-1 reading c[0] as its right one (its u the factor of
// c[0]). Bordering keeps the solve tridiagonal and O(n): rows 0 .. m-2 are
// a tridiagonal system T in c[0 .. m-2] once c[m-1] is moved to a column e
// beside it (row 0's s, and row m-2's u; both added in e[0] when m = 2). So
// c[i] = p[i] - r[i] c[m-1] with T p = q and T r = e, solved in one sweep
// (as in spline_pieces, with the column's sweep values e'[0] = e / g,
// e'[i] = w (e - e'[i-1] s) beside q', in the pieces' a; the last row of
// T computes no u'), and the last row, whose s is the factor of c[m-2]
// and whose u that of c[0], gives
//   c[m-1] = (q[m-1] - s[m-1] p[m-2] - u[m-1] p[0]) / (g[m-1] - s[m-1] r[m-2] - u[m-1] r[0]).
// T is strictly diagonally dominant, and so is the whole cyclic system.
// Three passes: the sweep (which starts the pieces), the back substitution
// of p and r, and c[i] = p[i] - r[i] c[m-1] with each piece made final as
// soon as its next c is known (and a = y[i] again), its integral over its
// segment added at once. Returns the sum of those integrals, onto 0.0 from
// left to right: CubicPieces::area over [x[0], x[n-1]] when the sum is a
// number (the knots are numbers then, and that walk takes every segment
// whole, in the same order).
double periodic_pieces(std::span<const double> x, std::span<const double> y, std::span<SplineSegment> pieces) noexcept {
    const std::size_t n = x.size();
    const std::size_t m = n - 1;
    const auto h = [x](std::size_t i) { return spacing(x, i); };
    const auto delta = [pieces](std::size_t i) { return pieces[i].b; };
    // Row 0 reads pieces m-1 and 0, row 1 piece 1; row i starts piece i+1.
    pieces[0] = started_piece(x, y, 0);
    pieces[1] = started_piece(x, y, 1);
    pieces[m - 1] = started_piece(x, y, m - 1);

    double u_prev, q_prev, e_prev;
    {
        const double hl = h(m - 1);
        const double hr = h(0);
        const double g = 2.0 * (hl + hr);
        u_prev = hr / g;
        q_prev = 3.0 * (delta(0) - delta(m - 1)) / g;
        e_prev = (m == 2 ? hl + hr : hl) / g;
        if (m >= 3) pieces[0].x_start = u_prev;  // row 0 is T's last when m = 2
        pieces[0].c = q_prev;
        pieces[0].a = e_prev;
    }
    if (m >= 3) {
        for (std::size_t i = 1; i + 2 < m; ++i) {
            pieces[i + 1] = started_piece(x, y, i + 1);
            const double hl = h(i - 1);
            const double hr = h(i);
            const double w = 1.0 / (2.0 * (hl + hr) - hl * u_prev);
            u_prev = hr * w;
            q_prev = w * (3.0 * (delta(i) - delta(i - 1)) - q_prev * hl);
            e_prev = w * (0.0 - e_prev * hl);
            pieces[i].x_start = u_prev;
            pieces[i].c = q_prev;
            pieces[i].a = e_prev;
        }
        // Row m-2, the last of T: its u is the column's.
        const std::size_t i = m - 2;
        const double hl = h(i - 1);
        const double hr = h(i);
        const double w = 1.0 / (2.0 * (hl + hr) - hl * u_prev);
        q_prev = w * (3.0 * (delta(i) - delta(i - 1)) - q_prev * hl);
        e_prev = w * (hr - e_prev * hl);
        pieces[i].c = q_prev;
        pieces[i].a = e_prev;
    }

    double c_next = q_prev;
    double e_next = e_prev;
    for (std::size_t i = m - 2; i-- > 0;) {
        const double u = pieces[i].x_start;
        const double c = pieces[i].c - c_next * u;
        const double e = pieces[i].a - e_next * u;
        pieces[i].c = c;
        pieces[i].a = e;
        pieces[i].x_start = x[i];
        c_next = c;
        e_next = e;
    }

    const double s = h(m - 2);
    const double u = h(m - 1);
    const double g = 2.0 * (s + u);
    const double q = 3.0 * (delta(m - 1) - delta(m - 2));
    const SplineSegment& last = pieces[m - 2];
    const SplineSegment& first = pieces[0];
    const double c_last = (q - s * last.c - u * first.c) / (g - s * last.a - u * first.a);

    const double c0 = pieces[0].c - pieces[0].a * c_last;
    pieces[0].c = c0;
    pieces[0].a = y[0];
    double sum = 0.0;
    // Pieces i and i+1 side by side, a lane each (their three divisions are
    // most of this pass's work, and two lanes divide at twice the pace of
    // one); the integrals are added lane by lane, in order. Each piece is
    // read before it is written, and written whole (x_start is x[i], a is
    // y[i]), so that no read waits on a write just made.
    using Pair = detail::simd::Doubles2;
    const auto splat = [](double v) { return Pair{v, v}; };
    double c = c0;  // c[i], final
    std::size_t i = 0;
    for (; i + 4 <= m; i += 2) {
        const SplineSegment& p1 = pieces[i + 1];
        const SplineSegment& p2 = pieces[i + 2];
        const Pair next = Pair{p1.c, p2.c} - Pair{p1.a, p2.a} * splat(c_last);  // c[i+1], c[i+2]
        const Pair cur = {c, next[0]};
        const Pair left = {x[i], x[i + 1]};
        const Pair right = {x[i + 1], x[i + 2]};
        const Pair width = right - left;
        const Pair b = Pair{pieces[i].b, p1.b} - (splat(2.0) * cur + next) * width / splat(3.0);
        const Pair d = (next - cur) / (splat(3.0) * width);
        const Pair a = {y[i], y[i + 1]};
        const Pair part = detail::cubic_antiderivative(a, b, cur, d, Pair(right - left)) -
                          detail::cubic_antiderivative(a, b, cur, d, Pair(left - left));
        pieces[i] = {a[0], b[0], cur[0], d[0], left[0]};
        pieces[i + 1] = {a[1], b[1], cur[1], d[1], left[1]};
        sum += part[0];
        sum += part[1];
        c = next[1];
    }
    pieces[i].c = c;
    pieces[i].a = y[i];
    for (; i + 2 < m; ++i) {
        SplineSegment& next = pieces[i + 1];
        next.c = next.c - next.a * c_last;
        next.a = y[i + 1];
        finish_piece(x, pieces[i], i, next.c);
        sum += whole_piece_area(x, pieces[i], i);
    }
    pieces[m - 1].c = c_last;
    finish_piece(x, pieces[m - 2], m - 2, c_last);
    sum += whole_piece_area(x, pieces[m - 2], m - 2);
    finish_piece(x, pieces[m - 1], m - 1, c0);
    sum += whole_piece_area(x, pieces[m - 1], m - 1);
    return sum;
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

// The single call of a periodic spline at q outside the knots: q moved into
// the period, then the frame's own single call (which refuses it when there
// are no knots). Out of line (fmod and all), and called last, so that the
// call inside the knots keeps no stack frame.
[[gnu::cold, gnu::noinline]] bool wrapped_try_eval(const detail::CubicPieces& cubic, double q, double& out) noexcept {
    const std::span<const double> x = cubic.x();
    return cubic.try_eval(x.empty() ? q : Period(x)(q), out);
}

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
    const bool not_a_knot =
        ends_.left.kind == SplineEndKind::not_a_knot && ends_.right.kind == SplineEndKind::not_a_knot;
    double period_integral = std::numeric_limits<double>::quiet_NaN();
    if (periodic() && n >= 3) {
        period_integral = periodic_pieces(x, y, pieces);
    } else if (!not_a_knot || n >= 4) {
        spline_pieces(x, y, ends_, pieces);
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
        // The periodic solve's sum, or the walk of CubicPieces::area when
        // that sum is NaN (whose bits the walk decides) or there was none.
        if (std::isnan(period_integral)) {
            period_integral = knots.front() < knots.back() ? cubic_.area(knots.front(), knots.back())
                                                           : std::numeric_limits<double>::quiet_NaN();
        }
        period_integral_ = period_integral;
        wrap_below_ = knots.front();
        wrap_above_ = knots.back();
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

// Every spline tests q against its wrap interval, a periodic one's knots
// (two loads, no pointer to follow, no branch on the kind, none taken
// inside the knots); inside them (x[n-1] included) and at NaN a periodic
// spline's call is the others'.
bool CubicSplineCore::try_eval(double q, double& out) const noexcept {
    if (q < wrap_below_ || q > wrap_above_) [[unlikely]] return wrapped_try_eval(cubic_, q, out);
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
