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
// eval_many the same arithmetic per query, queries side by side in vector
//           lanes at the processor's width; allocates nothing.
// derivative  the barycentric formula differentiated through divided
//           differences (Schneider and Werner, 1986), taken about the
//           nearest node; O(n K^2) for order K, orders K >= n give 0, order
//           0 is eval. derivative_many: the same per query, one query per
//           vector lane up to order 63 (the width chosen at run time, the
//           same bits at each); allocates nothing below order 512.
// integrate Gauss-Legendre with ceil(n/2) points (core/calculus.hpp) on the
//           values of eval, exact for the polynomial up to rounding; O(n^2),
//           no allocation.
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
//
// Derivatives. With d_j = q - x[j] and lambda_j = w[j] / d_j, the
// barycentric formula holds for every polynomial of degree below n, and so
// for g(t) = p[q, ..., q, t], the divided difference with q taken k times:
//     D_k = p^(k)(q) / k! = sum_j lambda_j g_j^(k) / sum_j lambda_j,
//     g_j^(0) = y[j],  g_j^(k) = (D_{k-1} - g_j^(k-1)) / d_j.
// Taken as it stands this loses every digit next to a node, where D_{k-1}
// and g_j^(k-1) agree, so the node i nearest to q (the first one at the
// least |d|; node 0 for a NaN query) is taken apart; its terms come from
// sums over the other nodes, without that cancellation:
//     L = sum_{j != i} lambda_j,   M = w[i] + d_i * L   (= d_i sum_j lambda_j),
//     G_0 = y[i],  G_{k+1} = sum_{j != i} lambda_j (g_j^(k) - G_k) / M,
//     D_k = G_k + d_i * G_{k+1},
// and p^(K)(q) = K! * D_K (K! as in core/calculus.hpp). At a node, d_i = 0
// and D_K = G_K: for K = 1 the node formula
//     p'(x_i) = sum_{j != i} (w_j / (x_i - x_j)) (y_j - y_i) / w_i.
// Every G is a ratio of sums linear in the weights, so the common power of
// two of the kept weights cancels exactly: the derivatives are those of the
// plain weights, bit for bit, wherever those stay in range. Computed in
// passes k = 0 .. K over the nodes, each node with r = 1 / d_j,
// lambda_j = w[j] * r and g_j^(k) = (D_{k-1} - g_j^(k-1)) * r, the sums in
// node order; K + 2 passes in all with the search for the nearest node.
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
    // The order-th derivative (order >= 1) of every query, without checks.
    void derivatives(std::size_t order, std::span<const double> xs, std::span<double> out) const;

    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> weights_;
    std::vector<double> weighted_y_;
    std::int64_t weight_exponent_ = 0;
    bool fitted_ = false;
};

static_assert(Interpolator<LagrangeCore> && Calculus<LagrangeCore>);

}  // namespace ondrivo
