#include "core/lagrange_core.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace ondrivo {

namespace {

// A new node closer than this to an existing one (absolutely) is refused.
constexpr double same_node_tolerance = 2.220446049250313e-16;  // 2^-52

constexpr const char* y_length_text = "New y must have the same length as x";

// weighted_y[i] = w[i] * y[i].
void weigh(std::span<const double> w, std::span<const double> y, std::span<double> weighted_y) noexcept {
    for (std::size_t i = 0; i < w.size(); ++i) weighted_y[i] = w[i] * y[i];
}

// Room for one more element, so that the push_back that follows cannot
// fail; the contents stay as they are. Grows geometrically.
void reserve_one_more(std::vector<double>& v) {
    if (v.size() < v.capacity()) return;
    const std::size_t max = v.max_size();
    if (v.size() >= max) throw std::bad_alloc();
    v.reserve(v.size() <= max / 2 ? std::max<std::size_t>(2 * v.size(), 1) : max);
}

}  // namespace

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    const std::size_t n = x.size();

    // Every pair once, i outer and j inner; each difference enters both
    // products, negated for the later node.
    std::vector<double> w(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d = x[i] - x[j];
            w[i] = w[i] * d;
            w[j] = w[j] * (-d);
        }
    }
    for (double& wi : w) wi = 1.0 / wi;
    std::vector<double> weighted_y(n);
    weigh(w, y, weighted_y);

    // Nothing has changed so far; from here on nothing can fail.
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(w);
    weighted_y_ = std::move(weighted_y);
    fitted_ = true;
    return Status::success();
}

// The nodes in order: the first node that the query hits exactly gives its
// ordinate; otherwise the quotient of the two sums. A NaN query hits no node
// and gives NaN.
double LagrangeCore::eval_fitted(double q) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double* w = weights_.data();
    const double* wy = weighted_y_.data();
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = q - x[i];
        if (d == 0.0) return y_values_[i];
        numerator = numerator + wy[i] / d;
        denominator = denominator + w[i] / d;
    }
    return numerator / denominator;
}

// Two queries through the nodes side by side, each with the operations of
// eval_fitted: its sums take the same terms in the same order, and its first
// node hit gives the same ordinate. A query that has hit a node keeps
// summing until the other one has too; those sums are discarded.
void LagrangeCore::eval_pair(const double* q, double* out) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double* w = weights_.data();
    const double* wy = weighted_y_.data();
    const double qs[2] = {q[0], q[1]};  // read first: out may be the same memory as q
    double numerator[2] = {0.0, 0.0};
    double denominator[2] = {0.0, 0.0};
    std::size_t hit[2] = {n, n};  // n: no node hit (yet)
    for (std::size_t i = 0; i < n; ++i) {
        const double d[2] = {qs[0] - x[i], qs[1] - x[i]};
        if (d[0] == 0.0 || d[1] == 0.0) {
            for (std::size_t j = 0; j < 2; ++j) {
                if (d[j] == 0.0 && hit[j] == n) hit[j] = i;
            }
            if (hit[0] < n && hit[1] < n) break;
        }
        for (std::size_t j = 0; j < 2; ++j) {
            numerator[j] = numerator[j] + wy[i] / d[j];
            denominator[j] = denominator[j] + w[i] / d[j];
        }
    }
    for (std::size_t j = 0; j < 2; ++j) out[j] = hit[j] < n ? y_values_[hit[j]] : numerator[j] / denominator[j];
}

Result<double> LagrangeCore::eval(double q) const noexcept {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    return eval_fitted(q);
}

Status LagrangeCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    const std::size_t m = xs.size();
    std::size_t k = 0;
    for (; k + 2 <= m; k += 2) eval_pair(xs.data() + k, out.data() + k);
    if (k < m) out[k] = eval_fitted(xs[k]);
    return Status::success();
}

Status LagrangeCore::update_y(std::vector<double> y) {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (y.size() != x_values_.size()) return Status::fixed(y_length_text);
    std::vector<double> weighted_y(y.size());
    weigh(weights_, y, weighted_y);

    y_values_ = std::move(y);
    weighted_y_ = std::move(weighted_y);
    return Status::success();
}

Status LagrangeCore::add_point(double x_new, double y_new) {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    // A NaN distance is no match.
    for (const double xi : x_values_) {
        if (std::fabs(xi - x_new) < same_node_tolerance) {
            return Status::failure("x_new " + number_text(x_new) + " already exists");
        }
    }

    // Room first: past this point nothing allocates and nothing can fail.
    reserve_one_more(x_values_);
    reserve_one_more(y_values_);
    reserve_one_more(weights_);
    reserve_one_more(weighted_y_);

    const std::size_t n = x_values_.size();  // the count before the insertion
    double f = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        weights_[i] = weights_[i] / (x_values_[i] - x_new);
        f = f * (x_new - x_values_[i]);
    }
    x_values_.push_back(x_new);
    y_values_.push_back(y_new);
    weights_.push_back(1.0 / f);
    weighted_y_.push_back(0.0);
    weigh(weights_, y_values_, weighted_y_);
    return Status::success();
}

}  // namespace ondrivo
