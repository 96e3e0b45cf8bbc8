// Barycentric Lagrange interpolation: the one polynomial of degree at most
// n - 1 through n points, evaluated by the barycentric formula of the second
// kind,
//     p(x) = sum(w[i] y[i] / (x - x[i])) / sum(w[i] / (x - x[i])),
//     w[i] = 1 / prod over j != i of (x[i] - x[j]),
// and p(x[i]) = y[i] at a node (the first such node when nodes repeat).
//
// fit       O(n^2): one pass over all pairs of nodes.
// update_y  O(n): the weights depend on the nodes only.
// add_point O(n): every weight is divided by one more difference.
// eval      O(n): two divisions per node, no range restriction.
// eval_many the same arithmetic per query, two queries side by side;
//           allocates nothing.
//
// The second form is stable on well-spread nodes (Chebyshev points), and as
// ill-conditioned as any global polynomial on many equally spaced nodes
// (the Lebesgue constant grows like 2^n). Repeated nodes make weights
// infinite and values away from the nodes non-finite, without an error; only
// add_point refuses a node that already exists.
//
// Range: the weights are products of n - 1 node differences, which leave
// the range of doubles for a hundred nodes spread over [0, 1e4] or a thousand
// over [-1, 1], and huge weights overflow the terms of evaluation next to a
// node. The core stores the weights times one power of two,
// 2^weight_exponent(), and the barycentric quotient does not depend on such
// a common factor: evaluation gives the values of the plain weights, bit for
// bit, wherever those stay in range, and sound values beyond.
//   - The weights are the plain ones (exponent 0) while they are normal and
//     the largest lies within 2^-512 .. 2^512.
//   - When a plain weight is zero, subnormal or infinite for distinct finite
//     nodes, the products are formed again with their binary exponents kept
//     apart; each step rounds as the plain one does wherever that is in range.
//   - When the largest weight lies outside 2^-512 .. 2^512, all weights are
//     multiplied by the power of two that brings it into [1, 2).
// add_point works at the exponent in force (its new product kept wide as
// well) and then applies the band rule, in O(n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo {

class LagrangeCore {
public:
    LagrangeCore() noexcept = default;

    // Takes over x and y; the nodes stay in the order given.
    Status fit(std::vector<double> x, std::vector<double> y);
    bool is_fitted() const noexcept { return fitted_; }
    Result<double> eval(double q) const noexcept;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;
    // Replaces every ordinate; nodes and weights stay as they are.
    Status update_y(std::vector<double> y);
    // Appends one node with its value (at the end, whatever its value).
    Status add_point(double x_new, double y_new);

    // The number of nodes (0 before the first fit).
    std::size_t size() const noexcept { return x_values_.size(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    // The barycentric weights times 2^weight_exponent().
    std::span<const double> weights() const noexcept { return weights_; }
    // 0 unless the plain weights left the range (see Range above).
    std::int64_t weight_exponent() const noexcept { return weight_exponent_; }
    // w[i] * y[i].
    std::span<const double> weighted_y() const noexcept { return weighted_y_; }

private:
    double eval_fitted(double q) const noexcept;
    void eval_pair(const double* q, double* out) const noexcept;

    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> weights_;
    std::vector<double> weighted_y_;
    std::int64_t weight_exponent_ = 0;
    bool fitted_ = false;
};

static_assert(Interpolator<LagrangeCore> && Calculus<LagrangeCore>);

}  // namespace ondrivo
