#include "core/least_squares_core.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace ondrivo {

namespace {

// count_text(n + 1), also for the largest n, whose successor has no size_t.
std::string successor_text(std::size_t n) {
    std::string text = count_text(n);
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return text;
        }
        *digit = '0';
    }
    return "1" + text;
}

// Horner's rule for B queries side by side, each with the arithmetic of a
// single query: v = 0, then v = v*q + c_k for k = d down to 0.
template <std::size_t B>
void horner_block(const double* c, std::size_t terms, const double* q, double* out) noexcept {
    double v[B];
    for (std::size_t j = 0; j < B; ++j) v[j] = 0.0;
    for (std::size_t k = terms; k-- > 0;) {
        for (std::size_t j = 0; j < B; ++j) v[j] = v[j] * q[j] + c[k];
    }
    for (std::size_t j = 0; j < B; ++j) out[j] = v[j];
}

// A batch by horner_block: eight queries at a time, then four, then one.
// Out of line, so that the values and the derivatives (over coefficients of
// their own) share one loop and its vector code.
[[gnu::noinline]] void horner_batch(const double* c, std::size_t terms, std::span<const double> xs,
                                    std::span<double> out) noexcept {
    const std::size_t m = xs.size();
    std::size_t i = 0;
    for (; i + 8 <= m; i += 8) horner_block<8>(c, terms, xs.data() + i, out.data() + i);
    for (; i + 4 <= m; i += 4) horner_block<4>(c, terms, xs.data() + i, out.data() + i);
    for (; i < m; ++i) horner_block<1>(c, terms, xs.data() + i, out.data() + i);
}

}  // namespace

Result<LeastSquaresCore> LeastSquaresCore::create(std::size_t degree) noexcept { return LeastSquaresCore(degree); }

Status LeastSquaresCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    const std::size_t n = x.size();
    const std::size_t d = degree_;
    if (n <= d) {
        return Status::failure("Need at least " + successor_text(d) + " points for degree " + count_text(d) +
                               " polynomial");
    }

    // Power sums S[k] = Σ x^k for k = 0 ... 2d and r[k] = Σ y·x^k for
    // k = 0 ... d, the powers formed by repeated multiplication.
    const std::size_t terms = detail::doubles_count(1, d, 1);
    const std::size_t sum_count = detail::doubles_count(2, d, 1);
    std::vector<double> sums(sum_count, 0.0);
    std::vector<double> rhs(terms, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        double p = 1.0;
        for (std::size_t k = 0; k < terms; ++k) {
            sums[k] = sums[k] + p;
            rhs[k] = rhs[k] + yi * p;
            p = p * xi;
        }
        for (std::size_t k = terms; k < sum_count; ++k) {
            sums[k] = sums[k] + p;
            p = p * xi;
        }
    }

    // Normal equations A c = r with A[i][j] = S[i + j], one array per row.
    detail::doubles_count(terms, terms);
    std::vector<std::vector<double>> normal;
    normal.reserve(terms);
    for (std::size_t i = 0; i < terms; ++i) {
        const auto row = sums.begin() + static_cast<std::ptrdiff_t>(i);
        normal.emplace_back(row, row + static_cast<std::ptrdiff_t>(terms));
    }
    Result<std::vector<double>> solved = solve_linear_system(std::move(normal), std::move(rhs));
    if (!solved) return std::move(solved.status());

    // Nothing has changed so far; from here on nothing can fail.
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    coefficients_ = std::move(solved.value());
    fitted_ = true;
    return Status::success();
}

double LeastSquaresCore::eval_fitted(double q) const noexcept {
    double v;
    horner_block<1>(coefficients_.data(), coefficients_.size(), &q, &v);
    return v;
}

Result<double> LeastSquaresCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy); }

bool LeastSquaresCore::try_eval(double q, double& out) const noexcept {
    if (!fitted_) [[unlikely]] return false;
    out = eval_fitted(q);
    return true;
}

Status LeastSquaresCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    horner_batch(coefficients_.data(), coefficients_.size(), xs, out);
    return Status::success();
}

Result<double> LeastSquaresCore::r_squared() const noexcept {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    const std::size_t n = y_values_.size();
    const double* x = x_values_.data();
    const double* y = y_values_.data();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum = sum + y[i];
    const double mean = sum / static_cast<double>(n);
    double ss_res = 0.0;
    double ss_tot = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double residual = y[i] - eval_fitted(x[i]);
        ss_res = ss_res + residual * residual;
        const double deviation = y[i] - mean;
        ss_tot = ss_tot + deviation * deviation;
    }
    // Equal ordinates leave nothing to explain: the fit counts as perfect,
    // whatever its residuals. A NaN ss_tot is not 0 and gives NaN.
    if (ss_tot == 0.0) return 1.0;
    return 1.0 - ss_res / ss_tot;
}

Result<std::span<const double>> LeastSquaresCore::coefficients_checked() const noexcept {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return std::span<const double>(coefficients_);
}

namespace {

// The order-th derivative's coefficients, order <= d, e_j = c_{j+order} * P
// with P = k * (k-1) * ... * (k-order+1), k = j + order, multiplied from k
// down (exact while P < 2^53), taken by Horner's rule for B queries side by
// side as horner_block takes the values: v = 0, then v = v*q + e_j for
// j = d - order down to 0.
double derived_coefficient(const double* c, std::size_t k, std::size_t order) noexcept {
    double falling = static_cast<double>(k);
    for (std::size_t i = 1; i < order; ++i) falling = falling * static_cast<double>(k - i);
    return c[k] * falling;
}

template <std::size_t B>
void derivative_block(const double* c, std::size_t terms, std::size_t order, const double* q, double* out) noexcept {
    double v[B];
    for (std::size_t j = 0; j < B; ++j) v[j] = 0.0;
    for (std::size_t k = terms; k-- > order;) {
        const double e = derived_coefficient(c, k, order);
        for (std::size_t j = 0; j < B; ++j) v[j] = v[j] * q[j] + e;
    }
    for (std::size_t j = 0; j < B; ++j) out[j] = v[j];
}

// The antiderivative that is 0 at 0, G(q) = (Horner's rule over
// g_k = c_k / (k + 1), k = d down to 0) * q.
double antiderivative(const double* c, std::size_t terms, double q) noexcept {
    double v = 0.0;
    for (std::size_t k = terms; k-- > 0;) v = v * q + c[k] / static_cast<double>(k + 1);
    return v * q;
}

}  // namespace

Result<double> LeastSquaresCore::derivative(double q, std::size_t order) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    if (order == 0) return eval_fitted(q);
    if (order >= coefficients_.size()) return std::isnan(q) ? q : 0.0;
    double v;
    derivative_block<1>(coefficients_.data(), coefficients_.size(), order, &q, &v);
    return v;
}

Status LeastSquaresCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    if (order == 0) return eval_many(xs, out);  // query by query what eval gives
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    const double* c = coefficients_.data();
    const std::size_t terms = coefficients_.size();
    const std::size_t m = xs.size();
    if (order >= terms) {
        for (std::size_t i = 0; i < m; ++i) out[i] = std::isnan(xs[i]) ? xs[i] : 0.0;
        return Status::success();
    }
    // Up to this many, the derived coefficients are formed once for the
    // batch and taken by the values' loop: the same e_j, the same bits.
    // Beyond, each block forms them again.
    constexpr std::size_t kept = 64;
    const std::size_t derived = terms - order;
    if (derived <= kept) {
        double e[kept];
        for (std::size_t j = 0; j < derived; ++j) e[j] = derived_coefficient(c, j + order, order);
        horner_batch(e, derived, xs, out);
        return Status::success();
    }
    std::size_t i = 0;
    for (; i + 8 <= m; i += 8) derivative_block<8>(c, terms, order, xs.data() + i, out.data() + i);
    for (; i + 4 <= m; i += 4) derivative_block<4>(c, terms, order, xs.data() + i, out.data() + i);
    for (; i < m; ++i) derivative_block<1>(c, terms, order, xs.data() + i, out.data() + i);
    return Status::success();
}

Result<double> LeastSquaresCore::integrate(double a, double b) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return detail::oriented_integral(a, b, [this](double lo, double hi) {
        const double* c = coefficients_.data();
        const std::size_t terms = coefficients_.size();
        return antiderivative(c, terms, hi) - antiderivative(c, terms, lo);
    });
}

}  // namespace ondrivo
