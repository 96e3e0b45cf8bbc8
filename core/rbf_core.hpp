// Radial basis function interpolation in one dimension:
// s(x) = Σ_j w_j·φ(|x - c_j|), one centre c_j at every data abscissa and no
// polynomial term; the weights solve the n×n kernel system K w = y.
//
// fit       O(n^2) kernel values and O(n^3) for the elimination; O(n^2)
//           memory for the matrix (the gaussian's in one contiguous block,
//           eliminated in place; the other kernels' as n row arrays).
// eval      n kernel values per query, no range restriction.
// eval_many n kernel values per query, four queries per pass over the
//           centres; a gaussian on equally spaced centres needs three
//           exponentials and O(n) multiplications per query instead.
//           Allocates nothing.
// derivative  Σ_j w_j·φ^(K)(x - c_j) with the kernel derivatives below, n
//           terms per query (order 0 is eval); derivative_many the same sums
//           four queries per pass, allocating nothing, every value
//           derivative's, bit for bit. A gaussian on equally spaced centres
//           takes the grid recurrence of eval_many for the factor g of its
//           derivatives, in single calls and batches alike (order 0 keeps
//           eval's direct sum): three exponentials per query, and the terms
//           summed in the walk's order, the nearest centre first.
// integrate Σ_j w_j·(Φ(b - c_j) - Φ(a - c_j)) with the closed-form
//           antiderivatives below; n terms.
//
// Ill-conditioned for a small ε with the gaussian and the (inverse)
// multiquadric: the kernel matrix tends to a matrix of ones (every entry
// rounds to 1 for ε·h below about 1e-8, and the fit is refused as singular),
// and it loses digits long before that; for a large ε the gaussian matrix
// tends to the identity and the interpolant to spikes at the centres.
// The thin plate spline and linear kernels have φ(0) = 0 and need pivoting.
//
// Kernel derivatives for the signed difference d = x - c, with t = ε·d,
// s = t·t + 1 and u = (2ε²)·d:
//   gaussian            φ^(K) = Q_K·g, g = exp((-d)·(ε²·d)), Q_0 = 1, Q_1 = -u,
//                       Q_{l+1} = -(u·Q_l + (l·2ε²)·Q_{l-1}) (Hermite
//                       polynomials: Q_K = (-ε)^K H_K(εd)); 0 where g is 0.
//                       Orders up to 1024; higher ones are refused with
//                       "RBF gaussian derivatives are available up to order
//                       1024" (one recurrence step per order and centre).
//   multiquadric        φ' = (ε²·d)/√s,  φ'' = ε²/(s·√s).
//   inverse multiquadric φ' = -(ε²·d)/(s·√s),  φ'' = ε²·(2t² - 1)/(s²·√s).
//   thin plate spline   φ' = d·(2 ln|d| + 1), and 0 at d = 0 (its limit);
//                       φ'' = 2 ln|d| + 3, and -inf at d = 0 (its limit), so
//                       the second derivative is infinite at a centre.
//   linear              φ' = sign(d), and 0 at d = 0 (the symmetric
//                       derivative, the mean of the two one-sided ones);
//                       every higher order 0, as for piecewise linear data.
// The multiquadrics and the thin plate spline refuse orders 3 and above with
// "RBF derivatives of order 3 and above are available for the gaussian and
// linear kernels only". A NaN query gives NaN. Like the values, the
// multiquadric derivatives lose their meaning where (ε·r)² overflows.
//
// Antiderivatives Φ(d) = ∫_0^d φ(|v|) dv, odd in d, and the integral
// factor·Σ_j w_j·(Φ(b - c_j) - Φ(a - c_j)) summed in centre order:
//   gaussian            (√π/(2ε))·erf(εd): the factor (√π/2)/ε, the terms
//                       erf(ε(b - c)) - erf(ε(a - c)), as erfc(ε(a - c)) -
//                       erfc(ε(b - c)) where both are >= 0 (and mirrored
//                       where both are <= 0), so that the tails keep their
//                       digits; finite also over infinite bounds.
//   multiquadric        (d·√s + asinh(t)/ε)/2.
//   inverse multiquadric asinh(t)/ε.
//   thin plate spline   d³·(3 ln|d| - 1)/9, and 0 at d = 0.
//   linear              d·|d|/2.
// The constant factor (1/2, 1/ε, 1/9) is applied once to the sum. a == b
// gives +0, b < a the negated integral from b to a, a NaN bound NaN
// (core/calculus.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo {

// The five kernels φ(r), numbered as the C interface numbers them.
enum class RbfKernel : std::uint32_t {
    gaussian = 0,              // exp(-ε²r²)
    multiquadric = 1,          // √((εr)² + 1)
    inverse_multiquadric = 2,  // 1 / √((εr)² + 1)
    thin_plate_spline = 3,     // r²·ln r, and 0 at r = 0
    linear = 4,                // r
};

inline constexpr std::uint32_t rbf_kernel_count = 5;

// The canonical name: "gaussian", "multiquadric", "inverse_multiquadric",
// "thin_plate_spline" or "linear".
const char* rbf_kernel_name(RbfKernel kernel) noexcept;
// The kernel numbered `number`; nothing for 5 and above.
std::optional<RbfKernel> rbf_kernel_from_number(std::uint32_t number) noexcept;
// The kernel named by UTF-8 text: stripped of Unicode white space at both
// ends and lower-cased, it must be a canonical name or one of the aliases
// "inverse multiquadric" and "thin plate spline". Otherwise
// "Unknown kernel type '{k}'. Available: gaussian, multiquadric,
// inverse_multiquadric, thin_plate_spline, linear" with the stripped,
// lower-cased text as {k}.
Result<RbfKernel> rbf_kernel_from_name(std::string_view name);

class RbfCore {
public:
    // An unfitted gaussian core with ε = 1.
    RbfCore() noexcept = default;
    // An unfitted core; "epsilon must be positive" for ε <= 0 (a NaN ε
    // passes), "Unknown kernel id" for a value outside the enumeration.
    static Result<RbfCore> create(RbfKernel kernel, double epsilon);

    // Takes over x and y in any order; x becomes the centres, in that order.
    Status fit(std::vector<double> x, std::vector<double> y);
    bool is_fitted() const noexcept { return fitted_; }
    bool accepts(double) const noexcept { return fitted_; }
    Result<double> eval(double q) const noexcept;
    bool try_eval(double q, double& out) const noexcept;
    // Compares the lengths before it asks whether the core is fitted.
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;

    RbfKernel kernel() const noexcept { return kernel_; }
    const char* kernel_name() const noexcept { return rbf_kernel_name(kernel_); }
    double epsilon() const noexcept { return epsilon_; }
    // The number of centres (0 before the first fit).
    std::size_t size() const noexcept { return x_values_.size(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    // w_j belongs to x_values()[j]; empty before the first fit.
    std::span<const double> weights() const noexcept { return weights_; }
    // The same, or the not-fitted failure on an unfitted core.
    Result<std::span<const double>> weights_checked() const noexcept;
    // Copies the weights into `out`: the not-fitted failure first, then
    // "weights and output must have the same length ({w} vs {out})".
    Status copy_weights(std::span<double> out) const;
    // The spacing h of equally spaced centres, in the order given
    // (c_k = c_0 + k·h within 1e-10·h + 2^-52, n >= 3, h > 0 and finite).
    std::optional<double> uniform_step() const noexcept { return uniform_step_; }

private:
    RbfCore(RbfKernel kernel, double epsilon) noexcept
        : epsilon_(epsilon), epsilon_squared_(epsilon * epsilon), kernel_(kernel) {}
    double eval_fitted(double q) const noexcept;
    // The derivative sums of a fitted core, order >= 1, or the refusal of
    // the order.
    Status derivative_sums(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The gaussian sums on equally spaced centres by the grid recurrence: the
    // values (order 0) or the order-th derivatives.
    void eval_gaussian_grid(std::span<const double> xs, std::span<double> out, std::size_t order) const noexcept;
    bool on_gaussian_grid() const noexcept { return kernel_ == RbfKernel::gaussian && uniform_step_.has_value(); }

    std::vector<double> x_values_;
    std::vector<double> weights_;
    std::optional<double> uniform_step_;
    double epsilon_ = 1.0;
    double epsilon_squared_ = 1.0;
    RbfKernel kernel_ = RbfKernel::gaussian;
    bool fitted_ = false;
};

static_assert(Interpolator<RbfCore> && Calculus<RbfCore>);

}  // namespace ondrivo
