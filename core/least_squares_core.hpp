// Least-squares polynomial of a fixed degree d: c_0 + c_1 x + ... + c_d x^d
// fitted to any number n >= d + 1 of points through the normal equations,
// with the coefficient of determination R² of the fit on its own data.
//
// fit       O(n·d) for the power sums of the abscissae, plus O(d^3) to solve
//           the (d+1)×(d+1) normal equations; O(n + d^2) memory.
// eval      O(d) by Horner's rule, no range restriction.
// eval_many the same per query, eight and then four queries side by side,
//           the rest one by one; allocates nothing.
// r_squared O(n·d).
//
// Calculus. The order-th derivative is Horner's rule, as eval's, over
// e_j = c_{j+order} * (k (k-1) ... (k-order+1)), k = j + order, the falling
// factorial multiplied from k down; orders above d give 0 (NaN at NaN).
// The integral from a to b is G(b) - G(a) with G(q) = (Horner's rule over
// c_k / (k + 1)) * q, the antiderivative that is 0 at 0: exact, to rounding,
// for the polynomial, and as ill-conditioned as the raw powers when a or b is
// far from 0. O(d·order) and O(d) per query; nothing is allocated.
//
// Ill-conditioned by construction: the normal matrix holds the power sums
// Σ x^(i+j) of the raw abscissae, neither centred nor scaled, so its
// condition number is about the square of the Vandermonde matrix's. Data far
// from the origin, a wide range or a degree beyond a handful (around 10 on
// [0, 1]) lose most digits, or meet a pivot below the absolute threshold
// 1e-12 and are refused as singular.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo {

class LeastSquaresCore {
public:
    // An unfitted core of degree 0.
    LeastSquaresCore() noexcept = default;
    // An unfitted core of the given degree; every degree is accepted, and
    // the fit compares it with the number of points.
    static Result<LeastSquaresCore> create(std::size_t degree) noexcept;

    // Takes over x and y, in any order, repeated abscissae included.
    Status fit(std::vector<double> x, std::vector<double> y);
    bool is_fitted() const noexcept { return fitted_; }
    bool accepts(double) const noexcept { return fitted_; }
    Result<double> eval(double q) const noexcept;
    bool try_eval(double q, double& out) const noexcept;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;
    // R² of the current fit on its own points; exactly 1 when all ordinates
    // are equal.
    Result<double> r_squared() const noexcept;

    std::size_t degree() const noexcept { return degree_; }
    // The number of points of the current fit (0 before the first).
    std::size_t size() const noexcept { return x_values_.size(); }
    // c_0 ... c_d in ascending powers; empty before the first fit.
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    // The same, or the not-fitted failure on an unfitted core.
    Result<std::span<const double>> coefficients_checked() const noexcept;
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }

private:
    explicit LeastSquaresCore(std::size_t degree) noexcept : degree_(degree) {}
    double eval_fitted(double q) const noexcept;

    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> coefficients_;
    std::size_t degree_ = 0;
    bool fitted_ = false;
};

static_assert(Interpolator<LeastSquaresCore> && Calculus<LeastSquaresCore>);

}  // namespace ondrivo
