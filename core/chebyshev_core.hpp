// Chebyshev interpolation on a fixed interval [x_min, x_max]: the core picks
// its own abscissae, the n Chebyshev nodes of the first kind,
//     nodes[j] = mid + half * cos((2j + 1) * pi / (2n)),   j = 0 ... n-1,
// in descending order, takes one ordinate per node and sums the series
// p(x) = sum_k c_k * T_k(t(x)), t mapping [x_min, x_max] onto [-1, 1].
// Queries outside the interval are refused.
//
// create    O(n): one cosine per pair of nodes symmetric about the midpoint.
// fit       O(n^2) multiply-adds, one cosine per pair (and one for the odd
//           middle node); allocates only the new coefficient array.
// eval      O(n) by Clenshaw's recurrence or by the direct sum of T_k * c_k;
//           allocates nothing unless it fails on the range.
// eval_many O(n) per query; the Clenshaw method advances the recurrences of
//           up to 32 queries together. Allocates nothing on success.
//
// Calculus, on the interval only (a query, and each bound of an integral,
// outside it is refused with eval's text). With t mapped as eval maps it and
// s = 2 / (x_max - x_min), the order-m derivative (m >= 1) is the series
// differentiated m times, each time
//     R_{k-1} = R_{k+1} + (2k) E_k  (k = N-1 down to 1, R_N = R_{N-1} = -0),
//     D_k = R_k * s,  D_0 = (R_0 * 0.5) * s,
// summed by Clenshaw's recurrence whatever the evaluation method; orders
// from n on give 0 (NaN at NaN). The series are generated while the
// recurrence runs, so nothing is stored or allocated up to order 64 (beyond,
// 2 * order doubles once per call). The integral from a to b is
// (F(t_b) - F(t_a)) * ((x_max - x_min) * 0.5), F the antiderivative series
// I_k = (c_{k-1} - c_{k+1}) / (2k) (k >= 2), I_1 = c_0 - c_2 * 0.5, with
// c_j = 0 for j >= n and the constant I_0 = 0, summed by Clenshaw.
// derivative_many takes each query exactly as derivative does (order 0 as
// eval, not as eval_many's batch mapping) in eval_many's blocks, with its
// rule for what a query outside the interval leaves written.
//
// Well conditioned for smooth functions: the Lebesgue constant of the nodes
// grows only like (2/pi) log n, and both sums are stable for |t| <= 1.
// Accuracy suffers when the function is not smooth on the interval (slowly
// decaying coefficients), when |x_min| is large against x_max - x_min (the
// mapping onto [-1, 1] cancels), and for intervals wider than about half the
// largest double, whose width overflows.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core_trait.hpp"

namespace ondrivo {

class ChebyshevCore {
public:
    // An empty core without nodes that refuses every fit; create() makes a
    // usable one. A moved-from core is left in this state.
    ChebyshevCore() noexcept = default;
    ChebyshevCore(const ChebyshevCore&) = default;
    ChebyshevCore(ChebyshevCore&& other) noexcept;
    ChebyshevCore& operator=(const ChebyshevCore& other);
    ChebyshevCore& operator=(ChebyshevCore&& other) noexcept;
    ~ChebyshevCore() = default;

    // An unfitted core with its n_points nodes on [x_min, x_max]. Refuses
    // n_points = 0 ("n_points must be positive") and x_min >= x_max ("x_min
    // must be less than x_max"; a NaN bound passes). Throws std::bad_alloc
    // when n_points doubles cannot be allocated.
    static Result<ChebyshevCore> create(std::size_t n_points, double x_min, double x_max, bool use_clenshaw);

    // y[j] is the function's value at nodes()[j]; y is read during the call
    // and not kept. Refuses a length other than n_points.
    Status fit(std::span<const double> y);
    bool is_fitted() const noexcept { return fitted_; }
    // Fitted, and x inside the interval (NaN is inside and gives NaN).
    bool accepts(double x) const noexcept { return fitted_ && !outside(x); }
    Result<double> eval(double x) const;
    bool try_eval(double x, double& out) const noexcept;
    // On a query outside the interval, the outputs of the blocks before the
    // one holding it (Clenshaw) or of the queries before it (direct) are
    // written; the rest of out is left as it was.
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    // The order-th derivative at q (order 0 is the value, bit for bit eval's),
    // and the same for a batch, with eval_many's checks.
    Result<double> derivative(double q, std::size_t order) const;
    Status derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const;
    // The definite integral from a to b (b < a gives the negative).
    Result<double> integrate(double a, double b) const;
    // true: Clenshaw's recurrence, false: the direct sum. Needs no refit.
    void set_method(bool use_clenshaw) noexcept { use_clenshaw_ = use_clenshaw; }

    std::size_t n_points() const noexcept { return n_points_; }
    double x_min() const noexcept { return x_min_; }
    double x_max() const noexcept { return x_max_; }
    bool use_clenshaw() const noexcept { return use_clenshaw_; }
    // Descending, from creation on.
    std::span<const double> nodes() const noexcept { return nodes_; }
    // c_0 ... c_{n-1}; empty before the first fit.
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    // The coefficients, or the not-fitted failure on an unfitted core.
    Result<std::span<const double>> coefficients_checked() const noexcept;

private:
    void reset() noexcept;
    bool outside(double x) const noexcept { return x < x_min_ || x > x_max_; }
    Status range_error(double x) const;
    double clenshaw(double t) const noexcept;
    double direct(double t) const noexcept;

    double x_min_ = -1.0;
    double x_max_ = 1.0;
    std::size_t n_points_ = 0;
    std::vector<double> nodes_;
    std::vector<double> coefficients_;
    bool use_clenshaw_ = true;
    bool fitted_ = false;
};

static_assert(Interpolator<ChebyshevCore> && Calculus<ChebyshevCore>);

}  // namespace ondrivo
