#include "core/lagrange_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "core/calculus.hpp"
#include "core/simd.hpp"

namespace ondrivo {

namespace {

// A new node closer than this to an existing one (absolutely) is refused.
constexpr double same_node_tolerance = 2.220446049250313e-16;  // 2^-52

constexpr const char* y_length_text = "New y must have the same length as x";

// weighted_y[i] = w[i] * y[i].
void weigh(std::span<const double> w, std::span<const double> y, std::span<double> weighted_y) noexcept {
    for (std::size_t i = 0; i < w.size(); ++i) weighted_y[i] = w[i] * y[i];
}

using detail::simd::Doubles2;
using detail::simd::Doubles4;
using detail::simd::Doubles8;

// The barycentric weights as the method states them: every pair of nodes
// once, i outer and j inner, each difference entering both products, negated
// for the later node; then the reciprocals.
//
// Weight k is thus the product, in increasing i, of -(x[i] - x[k]) for i < k
// (pair (i, k), the later node's side) and x[k] - x[i] for i > k (pair
// (k, i)), from 1: n independent chains, which run one weight per vector
// lane, each lane with exactly its own factors in their order. Where a
// block's own nodes come up, the lanes differ in their side of the pair
// (and a lane's own node multiplies by 1, which changes nothing): each lane
// picks its factor by its index.
typedef std::int64_t Bits2 __attribute__((vector_size(16)));
typedef std::int64_t Bits4 __attribute__((vector_size(32)));
typedef std::int64_t Bits8 __attribute__((vector_size(64)));

template <class V, class Bits>
[[gnu::always_inline]] inline void plain_weights_lanes(const double* x, std::size_t n, double* w) noexcept {
    static_assert(sizeof(V) == sizeof(Bits));
    constexpr std::size_t width = sizeof(V) / sizeof(double);
    Bits lane{};
    for (std::size_t l = 0; l < width; ++l) lane[l] = static_cast<std::int64_t>(l);
    const V one = V{} + 1.0;
    for (std::size_t k0 = 0; k0 < n; k0 += width) {
        const std::size_t lanes = std::min(width, n - k0);
        V xk;
        if (lanes == width) {
            std::memcpy(&xk, x + k0, sizeof(V));
        } else {
            double own[width];  // past n, the last node again: lanes computed and dropped
            for (std::size_t l = 0; l < width; ++l) own[l] = x[k0 + std::min(l, lanes - 1)];
            std::memcpy(&xk, own, sizeof(V));
        }
        V product = one;
        std::size_t i = 0;
        for (; i < k0; ++i) product = product * -((-V{} + x[i]) - xk);
        for (; i < k0 + lanes; ++i) {
            const V xi = -V{} + x[i];
            const Bits at = Bits{} + static_cast<std::int64_t>(i - k0);
            const Bits earlier = (Bits)(-(xi - xk)) & (lane > at);  // i < k
            const Bits later = (Bits)(xk - xi) & (lane < at);       // i > k
            const Bits own = (Bits)one & (lane == at);
            product = product * (V)(earlier | later | own);
        }
        for (; i < n; ++i) product = product * (xk - (-V{} + x[i]));
        const V reciprocal = one / product;
        if (lanes == width) {
            std::memcpy(w + k0, &reciprocal, sizeof(V));
        } else {
            for (std::size_t l = 0; l < lanes; ++l) w[k0 + l] = reciprocal[l];
        }
    }
}

void plain_weights_baseline(const double* x, std::size_t n, double* w) noexcept {
    plain_weights_lanes<Doubles2, Bits2>(x, n, w);
}
#if ONDRIVO_SIMD_X86_64
ONDRIVO_TARGET_AVX2 void plain_weights_avx2(const double* x, std::size_t n, double* w) noexcept {
    plain_weights_lanes<Doubles4, Bits4>(x, n, w);
}
ONDRIVO_TARGET_AVX512 void plain_weights_avx512(const double* x, std::size_t n, double* w) noexcept {
    plain_weights_lanes<Doubles8, Bits8>(x, n, w);
}
#endif

constexpr detail::simd::Entries<decltype(plain_weights_baseline)> plain_weights_entries =
    ONDRIVO_SIMD_ENTRIES(plain_weights_baseline, plain_weights_avx2, plain_weights_avx512);

std::vector<double> plain_weights(std::span<const double> x) {
    std::vector<double> w(x.size());
    detail::simd::dispatch(plain_weights_entries, x.data(), x.size(), w.data());
    return w;
}

// False for a weight that is zero, subnormal, infinite or NaN.
bool all_normal(std::span<const double> w) noexcept {
    return std::all_of(w.begin(), w.end(), [](double v) { return std::isnormal(v); });
}

// A product of differences kept as a mantissa in [0.5, 1) and a binary
// exponent apart, so that it never leaves the range of doubles. Taking the
// exponent out is exact, and a product rounds the same at any binary scale
// while it stays normal: each step rounds exactly as the plain product does
// wherever the plain product is in range.
struct WideProduct {
    double mantissa = 1.0;
    std::int64_t exponent = 0;

    void multiply(double d) noexcept {
        int k = 0;
        mantissa = std::frexp(mantissa * d, &k);
        if (std::isfinite(mantissa)) exponent += k;
    }
    // Finite and non-zero: no difference was zero, infinite or NaN.
    bool usable() const noexcept { return std::isfinite(mantissa) && mantissa != 0.0; }
    // 2^shift / (the product): the reciprocal of the plain product, bit for
    // bit, when shift is 0 and that reciprocal is normal.
    double reciprocal(std::int64_t shift) const noexcept {
        const std::int64_t e = std::clamp<std::int64_t>(shift - exponent, -4096, 4096);
        return std::ldexp(1.0 / mantissa, static_cast<int>(e));
    }
};

// Weights times 2^exponent: the stored form.
struct Weights {
    std::vector<double> w;
    std::int64_t exponent = 0;
};

// The weights of distinct finite nodes x with their products kept wide (the
// same pairs in the same order as plain_weights). Exponent 0 when every
// weight is then normal; otherwise the exponent that brings the largest
// weight into (1, 2], weights smaller than it by more than the range of
// doubles becoming zero. Nothing when nodes coincide or are not finite.
std::optional<Weights> wide_weights(std::span<const double> x) {
    const std::size_t n = x.size();
    std::vector<WideProduct> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d = x[i] - x[j];
            p[i].multiply(d);
            p[j].multiply(-d);
        }
    }
    if (!std::all_of(p.begin(), p.end(), [](const WideProduct& q) { return q.usable(); })) return std::nullopt;
    Weights weights{std::vector<double>(n), 0};
    for (std::size_t i = 0; i < n; ++i) weights.w[i] = p[i].reciprocal(0);
    if (!all_normal(weights.w)) {
        weights.exponent = std::min_element(p.begin(), p.end(), [](const WideProduct& a, const WideProduct& b) {
                               return a.exponent < b.exponent;
                           })->exponent;
        for (std::size_t i = 0; i < n; ++i) weights.w[i] = p[i].reciprocal(weights.exponent);
    }
    return weights;
}

// The plain weights of x when all of them are normal, else the wide ones when
// the nodes allow them, else the plain ones (infinite or NaN for coinciding
// or non-finite nodes, as the method has them).
Weights weights_in_range(std::span<const double> x, Weights plain) {
    if (all_normal(plain.w)) return plain;
    if (std::optional<Weights> wide = wide_weights(x)) return std::move(*wide);
    return plain;
}

// The largest weight is kept within 2^-512 .. 2^512 so that the terms of
// evaluation, weight * y / (q - x[i]), stay far from the ends of the range:
// outside it, all weights are multiplied by the power of two that brings the
// largest into [1, 2). Weights that are not all finite stay as they are.
void keep_in_band(Weights& weights) noexcept {
    double largest = 0.0;
    for (const double v : weights.w) {
        if (!std::isfinite(v)) return;
        largest = std::max(largest, std::fabs(v));
    }
    if (largest == 0.0) return;
    const int e = std::ilogb(largest);
    if (e >= -512 && e <= 512) return;
    for (double& v : weights.w) v = std::ldexp(v, -e);
    weights.exponent -= e;
}

// Room for one more element, so that the push_back that follows cannot
// fail; the contents stay as they are. Grows geometrically.
void reserve_one_more(std::vector<double>& v) {
    if (v.size() < v.capacity()) return;
    const std::size_t max = v.max_size();
    if (v.size() >= max) throw std::bad_alloc();
    v.reserve(v.size() <= max / 2 ? std::max<std::size_t>(2 * v.size(), 1) : max);
}

// The nodes in order: the first node that the query hits exactly gives its
// ordinate; otherwise the quotient of the two sums. A NaN query hits no node
// and gives NaN.
struct Nodes {
    const double* x;
    const double* y;
    const double* w;
    const double* wy;
    std::size_t n;

    double value(double q) const noexcept {
        double numerator = 0.0;
        double denominator = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = q - x[i];
            if (d == 0.0) return y[i];
            numerator = numerator + wy[i] / d;
            denominator = denominator + w[i] / d;
        }
        return numerator / denominator;
    }
};

// Queries side by side, one per vector lane, each with the operations of
// Nodes::value: d = q - x[i], then numerator + wy[i] / d and denominator +
// w[i] / d in node order, and the quotient; `chains` vectors go through the
// nodes together, so that their divisions overlap. A query that hits a node
// divides by zero there, and both its sums end infinite or NaN, so that its
// quotient is NaN: every lane whose quotient is NaN (a hit, or a NaN of the
// arithmetic itself) is evaluated again alone, which gives the first node
// hit's ordinate, or the same NaN.
template <class V, std::size_t chains>
[[gnu::always_inline]] inline void eval_lanes(const Nodes& nodes, const double* xs, double* out,
                                              std::size_t count) noexcept {
    constexpr std::size_t width = sizeof(V) / sizeof(double);
    constexpr std::size_t lanes = width * chains;
    for (std::size_t k = 0; k + lanes <= count; k += lanes) {
        V q[chains], numerator[chains], denominator[chains];
        for (std::size_t c = 0; c < chains; ++c) {
            std::memcpy(&q[c], xs + k + c * width, sizeof(V));  // read first: out may be xs
            numerator[c] = V{};
            denominator[c] = V{};
        }
        for (std::size_t i = 0; i < nodes.n; ++i) {
            const V x = -V{} + nodes.x[i];  // broadcasts: -0 + v is v, -0 included
            const V wy = -V{} + nodes.wy[i];
            const V w = -V{} + nodes.w[i];
            for (std::size_t c = 0; c < chains; ++c) {
                const V d = q[c] - x;
                numerator[c] = numerator[c] + wy / d;
                denominator[c] = denominator[c] + w / d;
            }
        }
        for (std::size_t c = 0; c < chains; ++c) {
            const V value = numerator[c] / denominator[c];
            for (std::size_t l = 0; l < width; ++l) {
                const double v = value[l];
                out[k + c * width + l] = v == v ? v : nodes.value(q[c][l]);
            }
        }
    }
}

// The same body at each vector width; returns how many queries it took
// (whole groups), the rest being left to eval_fitted.

std::size_t eval_lanes_baseline(const Nodes& nodes, const double* xs, double* out, std::size_t count) noexcept {
    eval_lanes<Doubles2, 4>(nodes, xs, out, count);
    return count - count % 8;
}
#if ONDRIVO_SIMD_X86_64
ONDRIVO_TARGET_AVX2 std::size_t eval_lanes_avx2(const Nodes& nodes, const double* xs, double* out,
                                                std::size_t count) noexcept {
    eval_lanes<Doubles4, 2>(nodes, xs, out, count);
    return count - count % 8;
}
ONDRIVO_TARGET_AVX512 std::size_t eval_lanes_avx512(const Nodes& nodes, const double* xs, double* out,
                                                    std::size_t count) noexcept {
    eval_lanes<Doubles8, 1>(nodes, xs, out, count);
    return count - count % 8;
}
#endif

constexpr detail::simd::Entries<decltype(eval_lanes_baseline)> eval_lanes_entries =
    ONDRIVO_SIMD_ENTRIES(eval_lanes_baseline, eval_lanes_avx2, eval_lanes_avx512);

}  // namespace

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return InterpolationError::length_mismatch("x", "y", x.size(), y.size());
    if (x.empty()) return InterpolationError::empty_input("x and y");
    const std::size_t n = x.size();

    Weights weights = weights_in_range(x, Weights{plain_weights(x), 0});
    keep_in_band(weights);
    std::vector<double> weighted_y(n);
    weigh(weights.w, y, weighted_y);

    // Nothing has changed so far; from here on nothing can fail.
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(weights.w);
    weighted_y_ = std::move(weighted_y);
    weight_exponent_ = weights.exponent;
    fitted_ = true;
    return Status::success();
}

// One query, by the rule of Nodes::value.
double LagrangeCore::eval_fitted(double q) const noexcept {
    return Nodes{x_values_.data(), y_values_.data(), weights_.data(), weighted_y_.data(), x_values_.size()}.value(q);
}

Result<double> LagrangeCore::eval(double q) const noexcept { return detail::eval_by_try(*this, q, hint::fit_xy); }

bool LagrangeCore::try_eval(double q, double& out) const noexcept {
    if (!fitted_) [[unlikely]] return false;
    out = eval_fitted(q);
    return true;
}

Status LagrangeCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    const std::size_t m = xs.size();
    const Nodes nodes{x_values_.data(), y_values_.data(), weights_.data(), weighted_y_.data(), x_values_.size()};
    std::size_t k = detail::simd::dispatch(eval_lanes_entries, nodes, xs.data(), out.data(), m);
    for (; k < m; ++k) out[k] = eval_fitted(xs[k]);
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

    // Every weight takes one more difference, and the new one is the
    // reciprocal of the product of its differences, at the exponent in force.
    // Weights in band stay finite here: a quotient grows by at most 2^52 (the
    // tolerance above), and the new product is kept wide.
    const std::size_t n = x_values_.size();  // the count before the insertion
    Weights weights{std::vector<double>(n + 1), weight_exponent_};
    WideProduct f;
    for (std::size_t i = 0; i < n; ++i) {
        weights.w[i] = weights_[i] / (x_values_[i] - x_new);
        f.multiply(x_new - x_values_[i]);
    }
    weights.w[n] = f.reciprocal(weight_exponent_);
    keep_in_band(weights);
    std::vector<double> weighted_y(n + 1);
    weigh(std::span<const double>(weights.w).first(n), y_values_, weighted_y);
    weighted_y[n] = weights.w[n] * y_new;

    // Room first: past this point nothing allocates and nothing can fail.
    reserve_one_more(x_values_);
    reserve_one_more(y_values_);
    x_values_.push_back(x_new);
    y_values_.push_back(y_new);
    weights_ = std::move(weights.w);
    weighted_y_ = std::move(weighted_y);
    weight_exponent_ = weights.exponent;
    return Status::success();
}

// ---- derivatives and integrals -----------------------------------------------

namespace {

// The order-th derivative (1 <= K < n) at B queries side by side, each lane
// with the operations of a single query (see the head comment of the
// header): the nearest node first, then the passes k = 0 .. K over the
// nodes. scratch holds (2K + 2) * B doubles: D_0 .. D_{K-1}, then
// G_0 .. G_{K+1} (the terms g_i^(k) of the nearest node), B lanes each.
// A skipped term adds -0.0, which leaves every sum as it is.
template <std::size_t B>
void barycentric_derivative_block(const Nodes& nodes, std::size_t order, const detail::ScaledFactorial& factorial,
                                  const double* q, double* out, double* scratch) noexcept {
    const double* x = nodes.x;
    const double* y = nodes.y;
    const double* w = nodes.w;
    const std::size_t n = nodes.n;
    double* big_d = scratch;
    double* big_g = scratch + order * B;
    double qs[B];  // read first: out may be the same memory as q
    double near[B];  // the index of the nearest node, as a double (exact): lanes compare it alike
    double best[B];
    for (std::size_t b = 0; b < B; ++b) {
        qs[b] = q[b];
        near[b] = 0.0;
        best[b] = std::fabs(qs[b] - x[0]);
    }
    for (std::size_t j = 1; j < n; ++j) {
        const double index = static_cast<double>(j);
        for (std::size_t b = 0; b < B; ++b) {
            const double distance = std::fabs(qs[b] - x[j]);
            const bool nearer = distance < best[b];  // false for NaN: the first minimum stays
            best[b] = nearer ? distance : best[b];
            near[b] = nearer ? index : near[b];
        }
    }
    double d_near[B], sum_l[B], big_m[B];
    for (std::size_t b = 0; b < B; ++b) {
        const auto i = static_cast<std::size_t>(near[b]);
        d_near[b] = qs[b] - x[i];
        big_g[b] = y[i];
        sum_l[b] = 0.0;
        big_m[b] = 0.0;  // set after pass 0
    }
    for (std::size_t k = 0; k <= order; ++k) {
        double sum_c[B];
        const double* g_k = big_g + k * B;
        for (std::size_t b = 0; b < B; ++b) sum_c[b] = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double index = static_cast<double>(j);
            double r[B], lambda[B], g[B];
            for (std::size_t b = 0; b < B; ++b) {
                r[b] = 1.0 / (qs[b] - x[j]);
                lambda[b] = w[j] * r[b];
                g[b] = y[j];
            }
            for (std::size_t l = 1; l <= k; ++l) {
                const double* d_l = big_d + (l - 1) * B;
                for (std::size_t b = 0; b < B; ++b) g[b] = (d_l[b] - g[b]) * r[b];
            }
            for (std::size_t b = 0; b < B; ++b) {
                const bool skip = index == near[b];
                const double term = lambda[b] * (g[b] - g_k[b]);
                sum_c[b] = sum_c[b] + (skip ? -0.0 : term);
            }
            if (k == 0) {
                for (std::size_t b = 0; b < B; ++b) sum_l[b] = sum_l[b] + (index == near[b] ? -0.0 : lambda[b]);
            }
        }
        for (std::size_t b = 0; b < B; ++b) {
            if (k == 0) big_m[b] = w[static_cast<std::size_t>(near[b])] + d_near[b] * sum_l[b];
            big_g[(k + 1) * B + b] = sum_c[b] / big_m[b];
            const double d_k = g_k[b] + d_near[b] * big_g[(k + 1) * B + b];
            if (k < order) {
                big_d[k * B + b] = d_k;
            } else {
                out[b] = factorial.times(d_k);
            }
        }
    }
}

// The same operations for width * chains queries, one per vector lane, the
// order's terms in `scratch` ((2K + 2) rows of chains vectors); D_K of each
// lane into dk. A lane's nearest node is kept as its index in a double
// (exact), so that the lanes compare it with the node's index alike.
using detail::simd::Doubles2;
using detail::simd::Doubles4;
using detail::simd::Doubles8;

template <class V, std::size_t chains>
[[gnu::always_inline]] inline void barycentric_derivative_group(const Nodes& nodes, std::size_t order,
                                                                const double* q, double* dk, V* scratch) noexcept {
    constexpr std::size_t width = sizeof(V) / sizeof(double);
    const double* x = nodes.x;
    const double* y = nodes.y;
    const double* w = nodes.w;
    const std::size_t n = nodes.n;
    const V minus_zero = -V{};  // broadcasts are minus_zero + v: -0 + v is v, -0 included
    V* big_d = scratch;
    V* big_g = scratch + order * chains;
    V qs[chains], near[chains], best[chains];
    for (std::size_t ch = 0; ch < chains; ++ch) {
        std::memcpy(&qs[ch], q + ch * width, sizeof(V));
        near[ch] = minus_zero - minus_zero;  // +0: node 0
        const V difference = qs[ch] - x[0];
        best[ch] = difference < 0.0 ? -difference : difference;  // |difference|, NaN kept
    }
    for (std::size_t j = 1; j < n; ++j) {
        const V index = minus_zero + static_cast<double>(j);
        for (std::size_t ch = 0; ch < chains; ++ch) {
            const V difference = qs[ch] - x[j];
            const V distance = difference < 0.0 ? -difference : difference;
            const auto nearer = distance < best[ch];  // false for NaN: the first minimum stays
            best[ch] = nearer ? distance : best[ch];
            near[ch] = nearer ? index : near[ch];
        }
    }
    V d_near[chains], w_near[chains], sum_l[chains], big_m[chains];
    for (std::size_t ch = 0; ch < chains; ++ch) {
        double lane_d[width], lane_w[width], lane_y[width];
        for (std::size_t l = 0; l < width; ++l) {
            const auto i = static_cast<std::size_t>(near[ch][l]);
            lane_d[l] = qs[ch][l] - x[i];
            lane_w[l] = w[i];
            lane_y[l] = y[i];
        }
        std::memcpy(&d_near[ch], lane_d, sizeof(V));
        std::memcpy(&w_near[ch], lane_w, sizeof(V));
        std::memcpy(&big_g[ch], lane_y, sizeof(V));
        sum_l[ch] = minus_zero - minus_zero;
        big_m[ch] = sum_l[ch];
    }
    for (std::size_t k = 0; k <= order; ++k) {
        V sum_c[chains];
        const V* g_k = big_g + k * chains;
        for (std::size_t ch = 0; ch < chains; ++ch) sum_c[ch] = minus_zero - minus_zero;
        for (std::size_t j = 0; j < n; ++j) {
            const V index = minus_zero + static_cast<double>(j);
            const V yj = minus_zero + y[j];
            for (std::size_t ch = 0; ch < chains; ++ch) {
                const V r = 1.0 / (qs[ch] - x[j]);
                const V lambda = w[j] * r;
                V g = yj;
                for (std::size_t l = 1; l <= k; ++l) g = (big_d[(l - 1) * chains + ch] - g) * r;
                const auto skip = index == near[ch];
                sum_c[ch] = sum_c[ch] + (skip ? minus_zero : lambda * (g - g_k[ch]));
                if (k == 0) sum_l[ch] = sum_l[ch] + (skip ? minus_zero : lambda);
            }
        }
        for (std::size_t ch = 0; ch < chains; ++ch) {
            if (k == 0) big_m[ch] = w_near[ch] + d_near[ch] * sum_l[ch];
            big_g[(k + 1) * chains + ch] = sum_c[ch] / big_m[ch];
            const V d_k = g_k[ch] + d_near[ch] * big_g[(k + 1) * chains + ch];
            if (k < order) {
                big_d[k * chains + ch] = d_k;
            } else {
                std::memcpy(dk + ch * width, &d_k, sizeof(V));
            }
        }
    }
}

struct DerivativeJob {
    Nodes nodes;
    std::size_t order;
    const detail::ScaledFactorial* factorial;
    const double* xs;
    double* out;
    std::size_t count;
};

// Up to order 63: the scratch of 16 lanes in 16 KB of stack.
constexpr std::size_t vector_order_limit = 63;

// Every query in groups; the last group repeats its last query in the lanes
// it has no query for.
template <class V, std::size_t chains>
[[gnu::always_inline]] inline void barycentric_derivative_all(const DerivativeJob& job) noexcept {
    constexpr std::size_t lanes = sizeof(V) / sizeof(double) * chains;
    V scratch[(2 * vector_order_limit + 2) * chains];
    double q[lanes];
    double dk[lanes];
    for (std::size_t i = 0; i < job.count; i += lanes) {
        const std::size_t count = job.count - i < lanes ? job.count - i : lanes;
        for (std::size_t l = 0; l < lanes; ++l) q[l] = job.xs[i + (l < count ? l : count - 1)];
        barycentric_derivative_group<V, chains>(job.nodes, job.order, q, dk, scratch);
        for (std::size_t l = 0; l < count; ++l) job.out[i + l] = job.factorial->times(dk[l]);
    }
}

void barycentric_baseline(const DerivativeJob& job) noexcept { barycentric_derivative_all<Doubles2, 2>(job); }
#if ONDRIVO_SIMD_X86_64
ONDRIVO_TARGET_AVX2 void barycentric_avx2(const DerivativeJob& job) noexcept {
    barycentric_derivative_all<Doubles4, 2>(job);
}
ONDRIVO_TARGET_AVX512 void barycentric_avx512(const DerivativeJob& job) noexcept {
    barycentric_derivative_all<Doubles8, 2>(job);
}
#endif

constexpr detail::simd::Entries<decltype(barycentric_baseline)> barycentric_entries =
    ONDRIVO_SIMD_ENTRIES(barycentric_baseline, barycentric_avx2, barycentric_avx512);

}  // namespace

Result<double> LagrangeCore::derivative(double q, std::size_t order) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    if (order == 0) return eval_fitted(q);
    double value;
    derivatives(order, std::span<const double>(&q, 1), std::span<double>(&value, 1));
    return value;
}

Status LagrangeCore::derivative_many(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return InterpolationError::not_fitted(hint::fit_xy);
    if (xs.size() != out.size()) return InterpolationError::length_mismatch("input", "output", xs.size(), out.size());
    if (order == 0) return eval_many(xs, out);
    derivatives(order, xs, out);
    return Status::success();
}

// Up to order 63 the queries go one per vector lane (the width chosen at run
// time, core/simd.hpp); higher orders one query at a time with the scratch
// on the stack up to order 511; a higher order still (only for more than
// 512 nodes) takes one heap array for the call.
void LagrangeCore::derivatives(std::size_t order, std::span<const double> xs, std::span<double> out) const {
    const std::size_t n = x_values_.size();
    const std::size_t m = xs.size();
    if (order >= n) {
        for (std::size_t k = 0; k < m; ++k) out[k] = 0.0;
        return;
    }
    const Nodes nodes{x_values_.data(), y_values_.data(), weights_.data(), weighted_y_.data(), n};
    const detail::ScaledFactorial factorial(order);
    if (order <= vector_order_limit) {
        const DerivativeJob job{nodes, order, &factorial, xs.data(), out.data(), m};
        detail::simd::dispatch(barycentric_entries, job);
        return;
    }
    const std::size_t per_query = 2 * order + 2;
    constexpr std::size_t stack_doubles = 1024;
    double scratch[stack_doubles];
    std::vector<double> heap;
    double* single = scratch;
    if (per_query > stack_doubles) {
        heap.resize(per_query);
        single = heap.data();
    }
    for (std::size_t k = 0; k < m; ++k) {
        barycentric_derivative_block<1>(nodes, order, factorial, xs.data() + k, out.data() + k, single);
    }
}

Result<double> LagrangeCore::integrate(double a, double b) const {
    if (!fitted_) return Status(InterpolationError::not_fitted(hint::fit_xy));
    const std::size_t points = detail::gauss_legendre_points(x_values_.size());
    return detail::oriented_integral(a, b, [&](double lo, double hi) {
        return detail::gauss_legendre(lo, hi, points, [&](double t) { return eval_fitted(t); });
    });
}

}  // namespace ondrivo
