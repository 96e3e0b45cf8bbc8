/*
 * Fits and evaluates the Newton interpolating polynomial by handing the arithmetic to the shared
 * Newton-form routines. fit computes the divided differences before it touches any member, so a
 * rejected call leaves the previous fit in place. Every query method then checks fitted_ and only
 * reads x_values_ and coefficients_.
 */
#include "core/newton_core.hpp"

#include <utility>

#include "core/newton_form.hpp"

namespace ondrivo {

Status NewtonCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");

    // Column 0 of the table is y itself; orders 1 .. n-1 overwrite it.
    std::vector<double> c = std::move(y);
    // x is only read here, which is why it can still be moved into x_values_ afterwards. Equal
    // nodes give infinite or NaN coefficients rather than an error.
    detail::divided_differences_in_place(x, c, 1);

    // Nothing has changed so far; from here on nothing can fail.
    x_values_ = std::move(x);
    coefficients_ = std::move(c);
    fitted_ = true;
    return Status::success();
}

Result<double> NewtonCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy); }

bool NewtonCore::try_eval(double q, double& out) const noexcept {
    if (!fitted_) [[unlikely]] return false;
    // There is no range check: a query outside the nodes is extrapolated by the same nested
    // evaluation.
    out = detail::newton_form_value(x_values_, coefficients_, q);
    return true;
}

Status NewtonCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    detail::newton_form_values(x_values_, coefficients_, xs, out);
    return Status::success();
}

Result<std::span<const double>> NewtonCore::coefficients_checked() const noexcept {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return coefficients();
}

Result<double> NewtonCore::derivative(double q, std::size_t order) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    // Order 0 takes the same single-query evaluation as try_eval, so derivative(q, 0) equals
    // eval(q) bit for bit.
    if (order == 0) return detail::newton_form_value(x_values_, coefficients_, q);
    // Orders at or above the node count give 0.
    return detail::newton_form_derivative(x_values_, coefficients_, order, q);
}

Status NewtonCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    detail::newton_form_derivatives(x_values_, coefficients_, order, xs, out);
    return Status::success();
}

Result<double> NewtonCore::integrate(double a, double b) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    // By the header's ceil(n/2) rule, n = 5 gives 3 points, which integrate degree 5 exactly,
    // above the polynomial's degree 4.
    const std::size_t points = detail::gauss_legendre_points(coefficients_.size());
    const auto p = [this](double t) { return detail::newton_form_value(x_values_, coefficients_, t); };
    return detail::oriented_integral(a, b,
                                     [&](double lo, double hi) { return detail::gauss_legendre(lo, hi, points, p); });
}

}  // namespace ondrivo
