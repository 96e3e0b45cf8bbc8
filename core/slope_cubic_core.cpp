#include "core/slope_cubic_core.hpp"

#include <cmath>
#include <cstdint>

#include "core/simd.hpp"

namespace ondrivo {
namespace {

// Every rule streams its slopes: it calls sink.first(d[0]) once, then
// sink.next(d[k], m[k-1]) for k = 1 .. n-1 in order, m[k-1] being the secant
// (y[k] - y[k-1]) / (x[k] - x[k-1]) it has at hand, with those operations.
// A rule reads x and y at indices below n only, NaN and inf included; n >= 3.

// -1, 0 (keeping the sign of a zero) or 1; NaN for NaN, which differs from
// every sign.
double sign_of(double v) noexcept { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : v); }

// PCHIP's end slope from the end interval (h0, m0) and its neighbour
// (h1, m1): the one-sided three-point formula, 0 where its sign is not that of
// m0, 3*m0 where the secants change sign and it exceeds 3|m0| (Moler,
// Numerical Computing with MATLAB, 3.6, pchiptx).
double pchip_end(double h0, double h1, double m0, double m1) noexcept {
    const double d = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    if (sign_of(d) != sign_of(m0)) return 0.0;
    if (sign_of(m0) != sign_of(m1) && std::fabs(d) > 3.0 * std::fabs(m0)) return 3.0 * m0;
    return d;
}

// PCHIP's inner slope between (h0, m0) on the left and (h1, m1) on the
// right: the reciprocal of the weighted mean of the reciprocal secants, 0
// where they differ in sign or either is 0 (or NaN) (Fritsch and Butland
// 1984).
double pchip_inner(double h0, double h1, double m0, double m1) noexcept {
    if (sign_of(m0) != sign_of(m1) || m1 == 0.0 || m0 == 0.0) return 0.0;
    const double w1 = 2.0 * h1 + h0;
    const double w2 = h1 + 2.0 * h0;
    return 1.0 / ((w1 / m0 + w2 / m1) / (w1 + w2));
}

// Steffen's inner slope: the slope of the parabola through the three points,
// limited by the secants; copysign gives a zero secant the sign of its zero.
double steffen_inner(double h0, double h1, double m0, double m1) noexcept {
    const double p = (m0 * h1 + m1 * h0) / (h0 + h1);  // eq 8 of Steffen 1990
    const double half_p = 0.5 * std::fabs(p);
    const double a0 = std::fabs(m0);
    const double a1 = std::fabs(m1);
    const double limit1 = a1 < half_p ? a1 : half_p;
    const double limit = a0 < limit1 ? a0 : limit1;
    return (std::copysign(1.0, m0) + std::copysign(1.0, m1)) * limit;  // eq 11
}

// The rules of PCHIP and Steffen: an inner slope from the two secants at a
// knot, an end slope from the end secant and its neighbour.
template <class Sink, class End, class Inner>
void stream_three_point(std::span<const double> x, std::span<const double> y, Sink& sink, End end,
                        Inner inner) noexcept {
    const std::size_t n = x.size();
    double hl = x[1] - x[0];
    double ml = (y[1] - y[0]) / hl;
    double hr = x[2] - x[1];
    double mr = (y[2] - y[1]) / hr;
    sink.first(end(hl, hr, ml, mr));
    for (std::size_t k = 1;; ++k) {
        sink.next(inner(hl, hr, ml, mr), ml);
        if (k + 2 == n) break;
        hl = hr;
        ml = mr;
        hr = x[k + 2] - x[k + 1];
        mr = (y[k + 2] - y[k + 1]) / hr;
    }
    sink.next(end(hr, hl, mr, ml), mr);
}

// Akima's weights at a knot from the window (m[k-2], m[k-1], m[k], m[k+1]):
// f1 = |m[k+1] - m[k]|, f2 = |m[k-1] - m[k-2]|, makima adding to each half
// the magnitude of the sum of its pair.
struct AkimaWeights {
    double f1, f2;
};

AkimaWeights akima_weights(bool makima, double w0, double w1, double w2, double w3) noexcept {
    if (makima) {
        return {std::fabs(w3 - w2) + 0.5 * std::fabs(w3 + w2), std::fabs(w1 - w0) + 0.5 * std::fabs(w1 + w0)};
    }
    return {std::fabs(w3 - w2), std::fabs(w1 - w0)};
}

// Akima streams from the n-1 secants, which `secants` holds on entry: m[k] in
// secants[k], k < n-1. The window (m[k-2] .. m[k+1]) slides along them, the
// continued secants computed at the ends; secants[k+2] is read after the
// slope of knot k is passed on and before that of knot k+1, so a sink may
// overwrite secants[j] for j <= k once it has knot k's.
template <class Secants, class Sink>
void stream_akima(bool makima, std::size_t n, Secants& secants, Sink& sink) noexcept {
    const double m0 = secants[0];
    const double m1 = secants[1];
    const double left1 = 2.0 * m0 - m1;     // m[-1]
    const double left2 = 2.0 * left1 - m0;  // m[-2]
    // The largest f1 + f2 over the knots; NaN when any is NaN.
    double largest = -HUGE_VAL;
    {
        double w0 = left2, w1 = left1, w2 = m0, w3 = m1;
        for (std::size_t k = 0;; ++k) {
            const AkimaWeights f = akima_weights(makima, w0, w1, w2, w3);
            const double f12 = f.f1 + f.f2;
            if (f12 > largest || std::isnan(f12)) largest = f12;
            if (k + 1 == n) break;
            const double ahead = k + 3 < n ? secants[k + 2] : 2.0 * w3 - w2;
            w0 = w1;
            w1 = w2;
            w2 = w3;
            w3 = ahead;
        }
    }
    const double threshold = 1e-9 * largest;
    double w0 = left2, w1 = left1, w2 = m0, w3 = m1;
    for (std::size_t k = 0;; ++k) {
        const AkimaWeights f = akima_weights(makima, w0, w1, w2, w3);
        const double f12 = f.f1 + f.f2;
        const double d = f12 > threshold ? w1 + (f.f2 / f12) * (w2 - w1) : 0.5 * (w3 + w0);
        if (k == 0) {
            sink.first(d);
        } else {
            sink.next(d, w1);
        }
        if (k + 1 == n) break;
        const double ahead = k + 3 < n ? secants[k + 2] : 2.0 * w3 - w2;
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = ahead;
    }
}

// secants[k] = (y[k+1] - y[k]) / (x[k+1] - x[k]) for k < n-1.
template <class Secants>
void fill_secants(std::span<const double> x, std::span<const double> y, Secants& secants) noexcept {
    for (std::size_t k = 0; k + 1 < x.size(); ++k) secants[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
}

// The secants kept in the array of slopes until each slope is written.
struct SecantsInArray {
    double* d;
    double& operator[](std::size_t k) noexcept { return d[k]; }
};

// Each rule's stream, `secants` a place for n-1 secants that only Akima uses.
template <class Secants, class Sink>
void stream_slopes(const PchipSlopes&, std::span<const double> x, std::span<const double> y, Secants&,
                   Sink& sink) noexcept {
    stream_three_point(x, y, sink, pchip_end, pchip_inner);
}

template <class Secants, class Sink>
void stream_slopes(const SteffenSlopes&, std::span<const double> x, std::span<const double> y, Secants&,
                   Sink& sink) noexcept {
    // The ends take the end secants, section 2.2's simplest choice (as GSL).
    const auto end = [](double, double, double m0, double) noexcept { return m0; };
    stream_three_point(x, y, sink, end, steffen_inner);
}

template <class Secants, class Sink>
void stream_slopes(const AkimaSlopes& rule, std::span<const double> x, std::span<const double> y, Secants& secants,
                   Sink& sink) noexcept {
    fill_secants(x, y, secants);
    stream_akima(rule.method == AkimaMethod::makima, x.size(), secants, sink);
}

// The slopes into an array of n.
struct SlopeArray {
    double* d;
    std::size_t k = 0;
    void first(double slope) noexcept { d[k++] = slope; }
    void next(double slope, double) noexcept { d[k++] = slope; }
};

// The pieces, each built as soon as the slopes at both its ends are known:
// the cubic Hermite form of detail::hermite_piece with its h and delta
// (x[k] - x[k-1] and the secant the rule passes on, the same operations)
// taken from the stream.
struct PieceSink {
    const double* x;
    const double* y;
    SplineSegment* pieces;
    std::size_t k = 0;
    double d_left = 0.0;

    void first(double slope) noexcept { d_left = slope; }
    void next(double d1, double delta) noexcept {
        const double x0 = x[k];
        const double h = x[k + 1] - x0;
        const double d0 = d_left;
        pieces[k] = {y[k], d0, ((3.0 * delta - 2.0 * d0) - d1) / h, ((d0 + d1) - 2.0 * delta) / (h * h), x0};
        d_left = d1;
        ++k;
    }
};

// Akima's fit straight into the pieces, in two passes over the data instead
// of the stream's three. Knot k's weights are f1 = g[k] and f2 = g[k-2], with
// g[j] = |m[j+1] - m[j]| (makima adding 0.5 * |m[j+1] + m[j]|) over the
// secants continued at the ends: the operations of akima_weights, each g
// computed once per pass. Pass 1 finds the largest f1 + f2; pass 2 computes
// the secants and the g again, slides the window of stream_akima along them
// and builds each piece as PieceSink does, so that the pieces are written
// once and nothing else is. Where the secants ahead are all the data's (not
// continued), two knots go side by side in the lanes of a vector, every lane
// with one knot's operations.
using V = detail::simd::Doubles2;
typedef std::int64_t Bits __attribute__((vector_size(16)));

// |v|: the sign bit cleared, as fabs does, lane by lane.
double magnitude(double v) noexcept { return std::fabs(v); }
V magnitude(V v) noexcept { return (V)((Bits)v & Bits{INT64_MAX, INT64_MAX}); }

template <bool makima, class T>
T akima_g(T lo, T hi) noexcept {
    if constexpr (makima) {
        return magnitude(hi - lo) + 0.5 * magnitude(hi + lo);
    } else {
        return magnitude(hi - lo);
    }
}

// The secants m[k], m[k+1].
V two_secants(const double* x, const double* y, std::size_t k) noexcept {
    return (V{y[k + 1], y[k + 2]} - V{y[k], y[k + 1]}) / (V{x[k + 1], x[k + 2]} - V{x[k], x[k + 1]});
}

template <bool makima>
void akima_pieces(std::span<const double> x, std::span<const double> y, SplineSegment* pieces) noexcept {
    const std::size_t n = x.size();
    const auto secant = [&](std::size_t k) { return (y[k + 1] - y[k]) / (x[k + 1] - x[k]); };
    const double m0 = secant(0);
    const double m1 = secant(1);
    const double left1 = 2.0 * m0 - m1;     // m[-1]
    const double left2 = 2.0 * left1 - m0;  // m[-2]
    const double g_left2 = akima_g<makima>(left2, left1);
    const double g_left1 = akima_g<makima>(left1, m0);
    // m[j+2], from the data while j + 3 < n, else continued from m[j+1], m[j].
    const auto ahead_of = [&](std::size_t j, double mj, double mj1) {
        return j + 3 < n ? secant(j + 2) : 2.0 * mj1 - mj;
    };

    // Pass 1: the largest f1 + f2 over the knots; NaN when any is NaN (each
    // f1 + f2 is +0 or more, or NaN, so the order of the comparisons does not
    // matter).
    double largest = -HUGE_VAL;
    {
        double g2 = g_left2, g1 = g_left1;  // g[j-2], g[j-1]
        double lo = m0, hi = m1;            // m[j], m[j+1]
        std::size_t j = 0;
        V most = {largest, largest};
        Bits nan_seen = {0, 0};
        for (; j + 5 <= n; j += 2) {
            const V ahead = two_secants(x.data(), y.data(), j + 2);  // m[j+2], m[j+3]
            const V g = akima_g<makima>(V{lo, hi}, V{hi, ahead[0]});
            const V f12 = g + V{g2, g1};
            most = f12 > most ? f12 : most;
            nan_seen |= f12 != f12;
            g2 = g[0];
            g1 = g[1];
            lo = ahead[0];
            hi = ahead[1];
        }
        largest = (nan_seen[0] | nan_seen[1]) ? std::nan("") : (most[0] > most[1] ? most[0] : most[1]);
        for (;; ++j) {
            const double g = akima_g<makima>(lo, hi);
            const double f12 = g + g2;
            if (f12 > largest || std::isnan(f12)) largest = f12;
            if (j + 1 == n) break;
            const double ahead = ahead_of(j, lo, hi);
            g2 = g1;
            g1 = g;
            lo = hi;
            hi = ahead;
        }
    }

    // Pass 2: the slopes, each piece built once both its ends have theirs.
    const double threshold = 1e-9 * largest;
    PieceSink sink{x.data(), y.data(), pieces};
    double w0 = left2, w1 = left1, w2 = m0, w3 = m1;  // m[k-2] .. m[k+1]
    double g2 = g_left2, g1 = g_left1;                // g[k-2], g[k-1]
    std::size_t k = 0;
    const auto one_knot = [&]() noexcept {
        const double f1 = akima_g<makima>(w2, w3);
        const double f2 = g2;
        const double f12 = f1 + f2;
        const double d = f12 > threshold ? w1 + (f2 / f12) * (w2 - w1) : 0.5 * (w3 + w0);
        if (k == 0) {
            sink.first(d);
        } else {
            sink.next(d, w1);
        }
        if (k + 1 == n) return;
        const double ahead = ahead_of(k, w2, w3);
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = ahead;
        g2 = g1;
        g1 = f1;
        ++k;
    };
    one_knot();
    // Knots k and k+1 in the lanes, with pieces k-1 and k (PieceSink::next
    // at knots k and k+1), while m[k+3] is the data's.
    for (; k + 5 <= n; k += 2) {
        const V ahead = two_secants(x.data(), y.data(), k + 2);  // m[k+2], m[k+3]
        const V lane0 = {w0, w1}, lane1 = {w1, w2}, lane2 = {w2, w3}, lane3 = {w3, ahead[0]};
        const V f1 = akima_g<makima>(lane2, lane3);
        const V f2 = {g2, g1};
        const V f12 = f1 + f2;
        const V d = f12 > threshold ? lane1 + (f2 / f12) * (lane2 - lane1) : 0.5 * (lane3 + lane0);
        const V d0 = {sink.d_left, d[0]};
        const V x0 = {x[k - 1], x[k]};
        const V h = V{x[k], x[k + 1]} - x0;
        const V c = ((3.0 * lane1 - 2.0 * d0) - d) / h;
        const V cubic = ((d0 + d) - 2.0 * lane1) / (h * h);
        pieces[k - 1] = {y[k - 1], d0[0], c[0], cubic[0], x0[0]};
        pieces[k] = {y[k], d0[1], c[1], cubic[1], x0[1]};
        sink.d_left = d[1];
        sink.k = k + 1;
        w0 = w2;
        w1 = w3;
        w2 = ahead[0];
        w3 = ahead[1];
        g2 = f1[0];
        g1 = f1[1];
    }
    while (k + 1 < n) one_knot();
    one_knot();
}

// The fit's pieces from n >= 3 points: the rule's stream into PieceSink
// (PCHIP and Steffen keep no secants), or Akima's two passes.
template <class Rule>
void fit_pieces(const Rule& rule, std::span<const double> x, std::span<const double> y,
                SplineSegment* pieces) noexcept {
    SecantsInArray secants{nullptr};
    PieceSink sink{x.data(), y.data(), pieces};
    stream_slopes(rule, x, y, secants, sink);
}

void fit_pieces(const AkimaSlopes& rule, std::span<const double> x, std::span<const double> y,
                SplineSegment* pieces) noexcept {
    if (rule.method == AkimaMethod::makima) {
        akima_pieces<true>(x, y, pieces);
    } else {
        akima_pieces<false>(x, y, pieces);
    }
}

// The slopes into an array of n (the rule's operator()); the fit's stream
// with the array in place of the pieces, so the same bits.
template <class Rule>
void slopes_into(const Rule& rule, std::span<const double> x, std::span<const double> y,
                 std::span<double> d) noexcept {
    if (x.size() < 3) {
        // Two points: the secant at both ends.
        if (x.size() == 2) {
            const double secant = (y[1] - y[0]) / (x[1] - x[0]);
            d[0] = secant;
            d[1] = secant;
        }
        return;
    }
    SecantsInArray secants{d.data()};
    SlopeArray sink{d.data()};
    stream_slopes(rule, x, y, secants, sink);
}

}  // namespace

void PchipSlopes::operator()(std::span<const double> x, std::span<const double> y,
                             std::span<double> d) const noexcept {
    slopes_into(*this, x, y, d);
}

void AkimaSlopes::operator()(std::span<const double> x, std::span<const double> y,
                             std::span<double> d) const noexcept {
    slopes_into(*this, x, y, d);
}

void SteffenSlopes::operator()(std::span<const double> x, std::span<const double> y,
                               std::span<double> d) const noexcept {
    slopes_into(*this, x, y, d);
}

template <class Rule>
Status SlopeCubicCore<Rule>::fit(std::vector<double> x, std::span<const double> y) {
    if (Status checked = detail::check_increasing_fit(x, y, 2, Rule::too_few); !checked) return checked;
    const std::size_t n = x.size();
    std::vector<SplineSegment> pieces = cubic_.take_storage(n - 1);
    if (n == 2) {
        const double secant = (y[1] - y[0]) / (x[1] - x[0]);
        pieces[0] = detail::hermite_piece(x[0], x[1], y[0], y[1], secant, secant);
    } else {
        fit_pieces(rule_, x, y, pieces.data());
    }
    cubic_.commit(std::move(x), std::move(pieces));
    return Status::success();
}

template class SlopeCubicCore<PchipSlopes>;
template class SlopeCubicCore<AkimaSlopes>;
template class SlopeCubicCore<SteffenSlopes>;

}  // namespace ondrivo
