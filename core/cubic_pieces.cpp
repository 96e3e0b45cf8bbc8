#include "core/cubic_pieces.hpp"

#include <cstring>
#include <type_traits>

#include "core/simd.hpp"

namespace ondrivo::detail {

std::vector<SplineSegment> CubicPieces::take_storage(std::size_t count) {
    count = checked_count<SplineSegment>(count, 1);
    std::vector<SplineSegment> pieces;
    if (segments_.capacity() >= count && segments_.capacity() / 2 <= count) pieces = std::move(segments_);
    pieces.resize(count);
    return pieces;
}

SplineSegment hermite_piece(double x0, double x1, double y0, double y1, double d0, double d1) noexcept {
    const double h = x1 - x0;
    const double delta = (y1 - y0) / h;
    return {y0, d0, ((3.0 * delta - 2.0 * d0) - d1) / h, ((d0 + d1) - 2.0 * delta) / (h * h), x0};
}

namespace {

// The antiderivative of a piece, 0 at x_start.
double antiderivative(const SplineSegment& p, double t) noexcept {
    return cubic_antiderivative(p.a, p.b, p.c, p.d, t);
}

double piece_area(const SplineSegment& p, double u, double v) noexcept {
    return antiderivative(p, v - p.x_start) - antiderivative(p, u - p.x_start);
}

// ---- the whole segments of an integral in vector lanes ----------------------

using simd::Doubles2;
using simd::Doubles4;

// The vectors move through references only (a vector argument or result of
// a function without the level's target attribute would change its ABI).

// The vector of doubles at `bytes`.
template <class V>
[[gnu::always_inline]] inline void load(V& v, const void* bytes) noexcept {
    std::memcpy(&v, bytes, sizeof v);
}

// The pieces lie in memory field after field (a, b, c, d, x_start of each in
// turn), so L pieces are 5 whole vectors of L doubles; a transpose by blends
// and shuffles gives one vector per field, lane l that of piece k + l.
static_assert(sizeof(SplineSegment) == 5 * sizeof(double) && std::is_standard_layout_v<SplineSegment>);

template <class V>
struct Fields {
    V a, b, c, d, x_start;
};

[[gnu::always_inline]] inline void transpose(const SplineSegment* p, Fields<Doubles2>& f) noexcept {
    // v0 = a0 b0 | v1 = c0 d0 | v2 = x0 a1 | v3 = b1 c1 | v4 = d1 x1 (each
    // loaded on its own: as one copy of the five, the loads would go through
    // the stack)
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    Doubles2 v0, v1, v2, v3, v4;
    load(v0, bytes);
    load(v1, bytes + 16);
    load(v2, bytes + 32);
    load(v3, bytes + 48);
    load(v4, bytes + 64);
    f.a = __builtin_shufflevector(v0, v2, 0, 3);
    f.b = __builtin_shufflevector(v0, v3, 1, 2);
    f.c = __builtin_shufflevector(v1, v3, 0, 3);
    f.d = __builtin_shufflevector(v1, v4, 1, 2);
    f.x_start = __builtin_shufflevector(v2, v4, 0, 3);
}

// Lane i of vector w_i, i = 0 .. 3, by blends, then turned left by `turn`
// lanes.
template <int turn>
[[gnu::always_inline]] inline void diagonal(const Doubles4& w0, const Doubles4& w1, const Doubles4& w2,
                                            const Doubles4& w3, Doubles4& out) noexcept {
    const Doubles4 low = __builtin_shufflevector(w0, w1, 0, 5, 2, 3);
    const Doubles4 high = __builtin_shufflevector(w2, w3, 0, 1, 2, 7);
    const Doubles4 both = __builtin_shufflevector(low, high, 0, 1, 6, 7);
    out = __builtin_shufflevector(both, both, turn, (turn + 1) % 4, (turn + 2) % 4, (turn + 3) % 4);
}

[[gnu::always_inline]] inline void transpose(const SplineSegment* p, Fields<Doubles4>& f) noexcept {
    // v0 = a0 b0 c0 d0 | v1 = x0 a1 b1 c1 | v2 = d1 x1 a2 b2 | v3 = c2 d2 x2 a3
    // v4 = b3 c3 d3 x3 (each loaded on its own): each field is a diagonal
    // through 4 of them.
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    Doubles4 v0, v1, v2, v3, v4;
    load(v0, bytes);
    load(v1, bytes + 32);
    load(v2, bytes + 64);
    load(v3, bytes + 96);
    load(v4, bytes + 128);
    diagonal<0>(v0, v1, v2, v3, f.a);        // a0 a1 a2 a3
    diagonal<1>(v4, v0, v1, v2, f.b);        // b3 b0 b1 b2, turned
    diagonal<2>(v3, v4, v0, v1, f.c);        // c2 c3 c0 c1, turned
    diagonal<3>(v2, v3, v4, v0, f.d);        // d1 d2 d3 d0, turned
    diagonal<0>(v1, v2, v3, v4, f.x_start);  // x0 x1 x2 x3
}

// The areas of pieces k .. k+L-1 over their whole segments into out[0 ..
// L-1], lane l that of piece k + l with piece_area's operations for u =
// x[k+l], v = x[k+l+1].
template <class V>
[[gnu::always_inline]] inline void whole_areas(const SplineSegment* p, const double* x, double* out) noexcept {
    Fields<V> f;
    transpose(p, f);
    V u, v;
    load(u, x);
    load(v, x + 1);
    // cubic_antiderivative's operations, written out: a vector of the AVX
    // levels may not be returned from a function without their target.
    const V d4 = f.d * 0.25;
    const V c3 = f.c / 3.0;
    const V b2 = f.b * 0.5;
    const V tv = v - f.x_start;
    const V tu = u - f.x_start;
    const V at_v = (((d4 * tv + c3) * tv + b2) * tv + f.a) * tv;
    const V at_u = (((d4 * tu + c3) * tu + b2) * tu + f.a) * tu;
    const V area = at_v - at_u;
    std::memcpy(out, &area, sizeof area);
}

// Adds onto *sum, in order, the areas of the whole segments from s on (those
// k with k + 2 < n and x[k+1] < top; s <= n-2) and returns the first segment
// past them. In blocks: the block's areas computed L segments at a time while
// all L are whole (then one at a time), then added in order.
template <class V>
[[gnu::always_inline]] inline std::size_t whole_lanes(const SplineSegment* pieces, const double* x, std::size_t n,
                                                      double top, std::size_t s, double* sum) noexcept {
    constexpr std::size_t lanes = sizeof(V) / sizeof(double);
    constexpr std::size_t block = 32;
    double part[block];
    double total = *sum;
    for (;;) {
        const std::size_t room = n - 2 - s < block ? n - 2 - s : block;
        std::size_t count = 0;
        for (; count + lanes <= room; count += lanes) {
            bool whole = true;
            for (std::size_t l = 1; l <= lanes; ++l) whole &= x[s + count + l] < top;
            if (!whole) break;
            whole_areas<V>(pieces + s + count, x + s + count, part + count);
        }
        for (; count < room && x[s + count + 1] < top; ++count) {
            part[count] = piece_area(pieces[s + count], x[s + count], x[s + count + 1]);
        }
        for (std::size_t j = 0; j < count; ++j) total += part[j];
        s += count;
        if (count < block) break;
    }
    *sum = total;
    return s;
}

std::size_t whole_baseline(const SplineSegment* pieces, const double* x, std::size_t n, double top, std::size_t s,
                           double* sum) noexcept {
    return whole_lanes<Doubles2>(pieces, x, n, top, s, sum);
}
#if ONDRIVO_SIMD_X86_64
ONDRIVO_TARGET_AVX2 std::size_t whole_avx2(const SplineSegment* pieces, const double* x, std::size_t n, double top,
                                           std::size_t s, double* sum) noexcept {
    return whole_lanes<Doubles4>(pieces, x, n, top, s, sum);
}
// Four lanes here too: their transpose is blends, which eight lanes' is not.
ONDRIVO_TARGET_AVX512 std::size_t whole_avx512(const SplineSegment* pieces, const double* x, std::size_t n,
                                               double top, std::size_t s, double* sum) noexcept {
    return whole_lanes<Doubles4>(pieces, x, n, top, s, sum);
}
#endif

constexpr simd::Entries<decltype(whole_baseline)> whole_entries =
    ONDRIVO_SIMD_ENTRIES(whole_baseline, whole_avx2, whole_avx512);

// The pieces over the parts of an integral: piece s on segment s, the end
// pieces beyond the ends; `whole` the run of whole segments after the first
// part.
struct CubicAreas {
    const SplineSegment* segments;
    std::size_t last;  // n - 2

    double below(double u, double v) const noexcept { return piece_area(segments[0], u, v); }
    double above(double u, double v) const noexcept { return piece_area(segments[last], u, v); }
    double operator()(std::size_t s, double u, double v) const noexcept { return piece_area(segments[s], u, v); }
    std::size_t whole(std::size_t s, const double* x, std::size_t n, double top, double& sum) const noexcept {
        return simd::dispatch(whole_entries, segments, x, n, top, s, &sum);
    }
};

}  // namespace

Result<std::size_t> CubicPieces::num_segments() const noexcept {
    if (!knots_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return segments_.size();
}

Result<double> CubicPieces::derivative(double q, std::size_t order) const {
    if (!knots_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    const std::span<const double> x = knots_.x();
    const auto one = [&](auto pieces) -> Result<double> {
        return eval_one(pieces, x, knots_.inv_step(), knots_.search(), q);
    };
    switch (order) {
        case 0:
            return eval(q);
        case 1:
            return one(cubic_order<1>(segments_, x));
        case 2:
            return one(cubic_order<2>(segments_, x));
        case 3:
            return one(cubic_order<3>(segments_, x));
        default:
            return beyond_degree(q);
    }
}

Status CubicPieces::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    Status checked = check_batch(knots_.fitted(), hint::fit_xy, xs, out);
    if (!checked) return checked;
    const std::span<const double> x = knots_.x();
    const auto batch = [&](auto pieces) {
        eval_batch_as_one(pieces, x, knots_.inv_step(), knots_.search(), xs, out);
    };
    switch (order) {
        case 0:
            batch(pieces());
            break;
        case 1:
            batch(cubic_order<1>(segments_, x));
            break;
        case 2:
            batch(cubic_order<2>(segments_, x));
            break;
        case 3:
            batch(cubic_order<3>(segments_, x));
            break;
        default:
            for (std::size_t i = 0; i < xs.size(); ++i) out[i] = beyond_degree(xs[i]);
    }
    return checked;
}

double CubicPieces::area(double a, double b) const noexcept {
    return integrate_pieces(knots_.x(), knots_.search(), a, b, CubicAreas{segments_.data(), segments_.size() - 1});
}

Result<double> CubicPieces::integrate(double a, double b) const {
    if (!knots_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return oriented_integral(a, b, [this](double lo, double hi) { return area(lo, hi); });
}

}  // namespace ondrivo::detail
