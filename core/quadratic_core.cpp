#include "core/quadratic_core.hpp"

#include <cmath>
#include <utility>

namespace ondrivo {

namespace {

constexpr const char* too_few_text = "Quadratic interpolation requires at least 3 data points";

// Below this |D| a triplet counts as degenerate (an absolute threshold).
constexpr double degenerate_determinant = 1e-12;

// The parabola a + b*x + c*x^2 through (x0, y0), (x1, y1), (x2, y2), written
// to k[0], k[1], k[2]. Every product and sum is rounded on its own, grouped
// as written.
void solve_triplet(double x0, double x1, double x2, double y0, double y1, double y2, double* k) noexcept {
    const double x0s = x0 * x0;
    const double x1s = x1 * x1;
    const double x2s = x2 * x2;
    // The Vandermonde determinant (x1 - x0)(x2 - x0)(x2 - x1), in this grouping.
    const double d = x0s * (x2 - x1) + ((x2s * x1 - x1s * x2) - (x2s - x1s) * x0);
    if (std::fabs(d) < degenerate_determinant) {
        // The line through the first two points; the third is ignored.
        const double s = (y1 - y0) / (x1 - x0);
        k[0] = y0 - x0 * s;
        k[1] = s;
        k[2] = 0.0;
        return;
    }
    // Cramer's rule.
    k[0] = ((x2s * x1 - x1s * x2) * y0 - (x0 * x2s - x0s * x2) * y1 + (x0 * x1s - x0s * x1) * y2) / d;
    k[1] = (x1s * y0 - x0s * y1 + ((y1 * x2s - y2 * x1s) - (x2s * y0 - x0s * y2))) / d;
    k[2] = ((x2 - x1) * y0 + ((x1 * y2 - x2 * y1) - (y2 - y1) * x0)) / d;
}

}  // namespace

Status QuadraticCore::fit(std::vector<double> x, std::span<const double> y) {
    if (Status checked = detail::check_increasing_fit(x, y, 3, too_few_text); !checked) return checked;
    const std::size_t triplets = x.size() - 2;
    std::vector<double> coefficients(detail::checked_count<double>(triplets, 3));
    for (std::size_t i = 0; i < triplets; ++i) {
        solve_triplet(x[i], x[i + 1], x[i + 2], y[i], y[i + 1], y[i + 2], coefficients.data() + 3 * i);
    }
    // Nothing has changed so far; from here on nothing can fail.
    coefficients_ = std::move(coefficients);
    knots_.commit(std::move(x));
    return Status::success();
}

// Segment s (x[s] <= q < x[s+1] when a search finds it) takes triplet s - 1,
// and segment 0 triplet 0: with the knot count u = s + 1 that is
// min(max(u - 2, 0), n - 3), and on an equally spaced grid, where s is
// f = floor((q - x[0]) * inv_step) clamped to [0, n-2], triplet 0 for f <= 0
// or NaN and min(f - 1, n - 3) otherwise. The value is (c*q + b)*q + a in the
// raw query. There are no end rules: the end triplets extrapolate.
struct QuadraticCore::Pieces {
    using Cursor = detail::CountCursor;
    static constexpr double index_limit = detail::no_index_limit;

    const double* coefficients;

    struct Piece {
        double a, b, c;
        double operator()(double q) const noexcept { return (c * q + b) * q + a; }
    };

    Piece segment(std::size_t s) const noexcept {
        const double* k = coefficients + 3 * (s == 0 ? 0 : s - 1);
        return {k[0], k[1], k[2]};
    }
    double piece(double q, std::size_t s) const noexcept { return segment(s)(q); }
    double value(double q, std::size_t s) const noexcept { return piece(q, s); }
};

QuadraticCore::Pieces QuadraticCore::pieces() const noexcept { return {coefficients_.data()}; }

Result<double> QuadraticCore::eval(double q) const noexcept { return knots_.eval(*this, q); }

bool QuadraticCore::try_eval(double q, double& out) const noexcept { return knots_.try_eval(*this, q, out); }

Status QuadraticCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    return knots_.eval_many(*this, xs, out);
}

namespace {

// The derivatives of the triplet eval selects, as the same selection
// (Pieces::segment's triplet of segment s): order 1 (2c)*q + b, order 2 2c
// (NaN at NaN); the parabolas have no end rules.
template <int Order>
struct TripletDerivative {
    using Cursor = detail::CountCursor;
    static constexpr double index_limit = detail::no_index_limit;

    const double* coefficients;

    struct Piece {
        double b, c;
        double operator()(double q) const noexcept {
            if constexpr (Order == 1) {
                return (2.0 * c) * q + b;
            } else {
                return std::isnan(q) ? q : 2.0 * c;
            }
        }
    };

    Piece segment(std::size_t s) const noexcept {
        const double* k = coefficients + 3 * (s == 0 ? 0 : s - 1);
        return {k[1], k[2]};
    }
    double piece(double q, std::size_t s) const noexcept { return segment(s)(q); }
    double value(double q, std::size_t s) const noexcept { return piece(q, s); }
};

// The integral of a + b*x + c*x^2 over [u, v], from its values at u:
// ((c/3 * h + p'(u) * 0.5) * h + p(u)) * h with h = v - u,
// p(u) = (c*u + b)*u + a as eval forms it and p'(u) = (2c)*u + b.
double triplet_area(const double* k, double u, double v) noexcept {
    const double a = k[0];
    const double b = k[1];
    const double c = k[2];
    const double h = v - u;
    const double p = (c * u + b) * u + a;
    const double slope = (2.0 * c) * u + b;
    return (((c / 3.0) * h + slope * 0.5) * h + p) * h;
}

// The triplets over the parts of an integral, as eval selects them:
// triplet 0 below x[2] (the segments 0 and 1, and below the knots), triplet
// s - 1 on segment s, the last triplet from x[n-2] on.
struct TripletAreas {
    const double* coefficients;
    std::size_t last;  // n - 3

    double below(double u, double v) const noexcept { return triplet_area(coefficients, u, v); }
    double above(double u, double v) const noexcept { return triplet_area(coefficients + 3 * last, u, v); }
    double operator()(std::size_t s, double u, double v) const noexcept {
        return triplet_area(coefficients + 3 * (s == 0 ? 0 : s - 1), u, v);
    }
};

}  // namespace

Result<double> QuadraticCore::derivative(double q, std::size_t order) const {
    if (!knots_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    const std::span<const double> x = knots_.x();
    switch (order) {
        case 0:
            return eval(q);
        case 1:
            return detail::eval_one(TripletDerivative<1>{coefficients_.data()}, x, knots_.inv_step(), knots_.search(),
                                    q);
        case 2:
            return detail::eval_one(TripletDerivative<2>{coefficients_.data()}, x, knots_.inv_step(), knots_.search(),
                                    q);
        default:
            return detail::beyond_degree(q);
    }
}

Status QuadraticCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    Status checked = detail::check_batch(knots_.fitted(), hint::fit_xy, xs, out);
    if (!checked) return checked;
    const std::span<const double> x = knots_.x();
    switch (order) {
        case 0:
            detail::eval_batch_as_one(pieces(), x, knots_.inv_step(), knots_.search(), xs, out);
            break;
        case 1:
            detail::eval_batch_as_one(TripletDerivative<1>{coefficients_.data()}, x, knots_.inv_step(),
                                      knots_.search(), xs, out);
            break;
        case 2:
            detail::eval_batch_as_one(TripletDerivative<2>{coefficients_.data()}, x, knots_.inv_step(),
                                      knots_.search(), xs, out);
            break;
        default:
            for (std::size_t i = 0; i < xs.size(); ++i) out[i] = detail::beyond_degree(xs[i]);
    }
    return checked;
}

Result<double> QuadraticCore::integrate(double a, double b) const {
    if (!knots_.fitted()) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return detail::oriented_integral(a, b, [this](double lo, double hi) {
        return detail::integrate_pieces(knots_.x(), knots_.search(), lo, hi,
                                        TripletAreas{coefficients_.data(), knots_.x().size() - 3});
    });
}

}  // namespace ondrivo
