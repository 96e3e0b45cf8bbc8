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
//
// Ill-conditioned for a small ε with the gaussian and the (inverse)
// multiquadric: the kernel matrix tends to a matrix of ones (every entry
// rounds to 1 for ε·h below about 1e-8, and the fit is refused as singular),
// and it loses digits long before that; for a large ε the gaussian matrix
// tends to the identity and the interpolant to spikes at the centres.
// The thin plate spline and linear kernels have φ(0) = 0 and need pivoting.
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
    Result<double> eval(double q) const noexcept;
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
    void eval_gaussian_grid(std::span<const double> xs, std::span<double> out) const noexcept;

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
