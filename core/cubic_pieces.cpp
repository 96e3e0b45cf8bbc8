#include "core/cubic_pieces.hpp"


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

// The antiderivative of a piece, 0 at x_start:
// F(t) = ((((d * 0.25) * t + c / 3) * t + b * 0.5) * t + a) * t.
double antiderivative(const SplineSegment& p, double t) noexcept {
    return ((((p.d * 0.25) * t + p.c / 3.0) * t + p.b * 0.5) * t + p.a) * t;
}

double piece_area(const SplineSegment& p, double u, double v) noexcept {
    return antiderivative(p, v - p.x_start) - antiderivative(p, u - p.x_start);
}

// The pieces over the parts of an integral: piece s on segment s, the end
// pieces beyond the ends.
struct CubicAreas {
    const SplineSegment* segments;
    std::size_t last;  // n - 2

    double below(double u, double v) const noexcept { return piece_area(segments[0], u, v); }
    double above(double u, double v) const noexcept { return piece_area(segments[last], u, v); }
    double operator()(std::size_t s, double u, double v) const noexcept { return piece_area(segments[s], u, v); }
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
