// Newton divided-difference interpolation: the one polynomial of degree at
// most n - 1 through n points, held in Newton form over the nodes in the
// order given,
//     p(x) = c[0] + c[1](x - x[0]) + ... + c[n-1](x - x[0])...(x - x[n-2]),
// with c[k] = f[x0, ..., xk].
//
// fit       O(n^2) time, O(n) memory: the divided-difference table is
//           overwritten in place, one column at a time.
// eval      O(n): n - 1 nested multiply-adds, no range restriction.
// eval_many the same arithmetic per query, eight queries side by side;
//           allocates nothing.
// derivative  the generalized Horner scheme of core/newton_form.hpp: the
//           nested evaluation carrying the terms d_j = p^(j)(q)/j!, and
//           p^(K)(q) = K! * d_K; O(n K) per query, orders K >= n give 0,
//           order 0 is eval. derivative_many: the same per query, one per
//           vector lane for orders 1 to 3 (the width chosen at run time,
//           the same bits at each), eight side by side above; allocates
//           nothing below order 1024.
// integrate Gauss-Legendre with ceil(n/2) points (core/calculus.hpp),
//           exact for the polynomial up to rounding; O(n^2), no allocation.
//
// Ill-conditioned as every global polynomial on many equally spaced nodes
// (Runge's phenomenon, growth like 2^n of the Lebesgue constant); the
// rounding of the coefficients also depends on the order of the nodes, which
// is best when each next node lies far from the ones before it (Leja order).
// High-order coefficients of wide-spread nodes can underflow, and
// extrapolation far outside the nodes can overflow. Repeated nodes divide by
// zero and give infinite or NaN coefficients and values, without an error.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo {

class NewtonCore {
public:
    NewtonCore() noexcept = default;

    // Takes over x and y, in any order; y becomes the coefficient array.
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

    // The number of nodes (0 before the first fit).
    std::size_t size() const noexcept { return x_values_.size(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    // The n divided differences [f[x0], f[x0,x1], ...]; empty before the first fit.
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    // The same, or the not-fitted failure on an unfitted core.
    Result<std::span<const double>> coefficients_checked() const noexcept;

private:
    std::vector<double> x_values_;
    std::vector<double> coefficients_;
    bool fitted_ = false;
};

static_assert(Interpolator<NewtonCore> && Calculus<NewtonCore>);

}  // namespace ondrivo
