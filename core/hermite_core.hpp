// Hermite interpolation: the one global polynomial of degree at most 2n - 1
// that matches given values y and first derivatives dy at n abscissae (not a
// piecewise cubic scheme: every coefficient depends on every point). It is
// held in Newton form over the abscissae taken twice each,
//     z = [x0, x0, x1, x1, ...],
//     p(x) = c[0] + c[1](x - z[0]) + ... + c[2n-1](x - z[0])...(x - z[2n-2]),
// where c is the diagonal of the divided-difference table over z, with the
// derivative standing in for the difference over each doubled node.
//
// fit       O(n^2) time and O(n) memory: the (2n)^2 table is computed one
//           column at a time in one array of 2n entries, each entry by the
//           same operations as in the full table.
// eval      O(n): 2n - 1 nested multiply-adds, no range restriction.
// eval_many the same arithmetic per query, eight queries side by side;
//           allocates nothing.
// derivative  the generalized Horner scheme of core/newton_form.hpp over
//           the doubled nodes: the nested evaluation carrying the terms
//           d_j = p^(j)(q)/j!, and p^(K)(q) = K! * d_K; O(n K) per query,
//           orders K >= 2n give 0, order 0 is eval. derivative_many: the
//           same per query, one per vector lane for orders 1 to 3 (the
//           width chosen at run time, the same bits at each), eight side
//           by side above; allocates nothing below order 1024.
// integrate Gauss-Legendre with n points (core/calculus.hpp), exact for
//           the polynomial of degree 2n - 1 up to rounding; O(n^2), no
//           allocation.
//
// Ill-conditioned as every global polynomial of high degree: on many equally
// spaced abscissae it oscillates (Runge's phenomenon), and the rounding of
// the coefficients depends on the order of the points. Coinciding abscissae
// divide by zero and give infinite or NaN coefficients and values, without
// an error.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo {

class HermiteCore {
public:
    HermiteCore() noexcept = default;

    // Takes over x, y and dy, in any order. Throws std::bad_alloc for a
    // point count whose 2n nodes cannot be held.
    Status fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy);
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

    // The number of points n (0 before the first fit).
    std::size_t size() const noexcept { return x_values_.size(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    std::span<const double> dy_values() const noexcept { return dy_values_; }
    // The 2n nodes z[2i] = z[2i+1] = x[i].
    std::span<const double> doubled_nodes() const noexcept { return doubled_nodes_; }
    // The 2n Newton-form coefficients over the doubled nodes; empty before
    // the first fit.
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    // The same, or the not-fitted failure on an unfitted core.
    Result<std::span<const double>> coefficients_checked() const noexcept;

private:
    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> dy_values_;
    std::vector<double> doubled_nodes_;
    std::vector<double> coefficients_;
    bool fitted_ = false;
};

static_assert(Interpolator<HermiteCore> && Calculus<HermiteCore>);

}  // namespace ondrivo
