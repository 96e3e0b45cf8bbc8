#include "core/cubic_spline_core.hpp"

#include <cmath>
#include <utility>

namespace ondrivo {

namespace {

constexpr const char* too_few_text = "Cubic spline interpolation requires at least 2 data points";

// The pieces are built in their own array, which is also the scratch space
// of the solve, so that a fit allocates nothing else. While it runs, piece i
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

}  // namespace

Status CubicSplineCore::fit(std::vector<double> x, std::span<const double> y) {
    if (Status checked = detail::check_increasing_fit(x, y, 2, too_few_text); !checked) return checked;
    const std::size_t n = x.size();

    // Past the checks nothing can fail: the last fit's array may be taken.
    std::vector<SplineSegment> pieces = cubic_.take_storage(n - 1);
    if (n >= 4) {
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
    return Status::success();
}

Result<double> CubicSplineCore::eval(double q) const noexcept { return cubic_.eval(q); }

bool CubicSplineCore::try_eval(double q, double& out) const noexcept { return cubic_.try_eval(q, out); }

Status CubicSplineCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    return cubic_.eval_many(xs, out);
}

Result<double> CubicSplineCore::derivative(double q, std::size_t order) const { return cubic_.derivative(q, order); }

Status CubicSplineCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    return cubic_.derivative_many(order, xs, out);
}

Result<double> CubicSplineCore::integrate(double a, double b) const { return cubic_.integrate(a, b); }

}  // namespace ondrivo
