// Shared support of the core tests: bit-exact comparison that reports the
// distance in ULPs, and the contract tests that every family runs.
//
// A family joins the contract tests from its own test file: it specialises
// ContractTraits<Core> and instantiates the suite,
//
//     template <> struct ContractTraits<LinearCore> { ... };
//     INSTANTIATE_TYPED_TEST_SUITE_P(Linear, CoreContract, LinearCore);
//
// and the calculus contract (derivatives and integrals) with the same traits:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Linear, CalculusContract, LinearCore);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core_trait.hpp"
#include "core/simd.hpp"

namespace ondrivo::testing {

// Runs `body(level)` once at every vector level this processor supports,
// baseline first, and restores the level in use: a loop that dispatches by
// level must give the same bits at each.
template <class Body>
void at_each_simd_level(Body&& body) {
    using detail::simd::Level;
    const Level before = detail::simd::current();
    for (Level level : detail::simd::levels) {
        if (static_cast<int>(level) > static_cast<int>(detail::simd::supported())) break;
        detail::simd::use(level);
        SCOPED_TRACE(std::string("vector level ") + detail::simd::name(level));
        body(level);
    }
    detail::simd::use(before);
}

// The distance between two doubles in units in the last place: the number
// of doubles between them, counting one end. 0 for equal values (and for 0
// and -0); the largest count when exactly one is NaN.
inline std::uint64_t ulp_distance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    // Map the bit patterns onto one ordered line of integers.
    auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? INT64_MIN - bits : bits;
    };
    const std::int64_t ka = key(a);
    const std::int64_t kb = key(b);
    return ka > kb ? static_cast<std::uint64_t>(ka) - static_cast<std::uint64_t>(kb)
                   : static_cast<std::uint64_t>(kb) - static_cast<std::uint64_t>(ka);
}

inline std::string exact_text(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g (%a)", v, v);
    return buffer;
}

// Same bits, or both NaN (a NaN's payload carries no meaning here).
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

inline ::testing::AssertionResult SameBits(const char* expected_expr, const char* computed_expr, double expected,
                                           double computed) {
    if (same_bits(expected, computed)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << computed_expr << " = " << exact_text(computed) << "\n  expected "
                                         << expected_expr << " = " << exact_text(expected) << "\n  "
                                         << ulp_distance(expected, computed) << " ULPs apart";
}

// Each pair of elements has the same bits; the first difference is reported.
inline ::testing::AssertionResult SameBitsAll(const char* expected_expr, const char* computed_expr,
                                              const std::vector<double>& expected,
                                              const std::vector<double>& computed) {
    if (expected.size() != computed.size()) {
        return ::testing::AssertionFailure() << computed_expr << " has " << computed.size() << " values, "
                                             << expected_expr << " " << expected.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!same_bits(expected[i], computed[i])) {
            return ::testing::AssertionFailure() << computed_expr << "[" << i << "] = " << exact_text(computed[i])
                                                 << "\n  expected " << expected_expr << "[" << i
                                                 << "] = " << exact_text(expected[i]) << "\n  "
                                                 << ulp_distance(expected[i], computed[i]) << " ULPs apart";
        }
    }
    return ::testing::AssertionSuccess();
}

#define EXPECT_SAME_BITS(expected, computed) EXPECT_PRED_FORMAT2(::ondrivo::testing::SameBits, expected, computed)
#define ASSERT_SAME_BITS(expected, computed) ASSERT_PRED_FORMAT2(::ondrivo::testing::SameBits, expected, computed)
#define EXPECT_SAME_BITS_ALL(expected, computed) \
    EXPECT_PRED_FORMAT2(::ondrivo::testing::SameBitsAll, expected, computed)
#define ASSERT_SAME_BITS_ALL(expected, computed) \
    ASSERT_PRED_FORMAT2(::ondrivo::testing::SameBitsAll, expected, computed)

// A core fitted to `data`; the fit must succeed.
template <class Core, class... Data>
Core fitted_core(Data... data) {
    Core core;
    const Status status = core.fit(std::move(data)...);
    EXPECT_TRUE(status.ok()) << status.message();
    return core;
}

// eval of one query, which must succeed.
template <class Core>
double eval(const Core& core, double q) {
    const Result<double> r = core.eval(q);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.value();
}

// eval_many of a batch, which must succeed.
template <class Core>
std::vector<double> eval_many(const Core& core, const std::vector<double>& xs) {
    std::vector<double> out(xs.size(), -12345.0);
    const Status status = core.eval_many(xs, out);
    EXPECT_TRUE(status.ok()) << status.message();
    return out;
}

// eval of each query of a batch, one by one.
template <class Core>
std::vector<double> eval_each(const Core& core, const std::vector<double>& xs) {
    std::vector<double> out;
    for (double q : xs) out.push_back(eval(core, q));
    return out;
}

// derivative of one query, which must succeed.
template <class Core>
double derivative(const Core& core, double q, std::size_t order) {
    const Result<double> r = core.derivative(q, order);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.value();
}

// derivative of each query of a batch, one by one.
template <class Core>
std::vector<double> derivative_each(const Core& core, std::size_t order, const std::vector<double>& xs) {
    std::vector<double> out;
    for (double q : xs) out.push_back(derivative(core, q, order));
    return out;
}

// derivative_many of a batch, which must succeed.
template <class Core>
std::vector<double> derivative_many(const Core& core, std::size_t order, const std::vector<double>& xs) {
    std::vector<double> out(xs.size(), -12345.0);
    const Status status = core.derivative_many(order, xs, out);
    EXPECT_TRUE(status.ok()) << status.message();
    return out;
}

// integrate, which must succeed.
template <class Core>
double integral(const Core& core, double a, double b) {
    const Result<double> r = core.integrate(a, b);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.value();
}

// Every batch length 0 .. 40 and one long batch, unsorted and sorted, and
// the long one in place: derivative_many of each equals derivative of each
// query, bit for bit. `queries` has at least 41 entries.
template <class Core>
void expect_batches_equal_singles(const Core& core, std::size_t order, const std::vector<double>& queries) {
    std::vector<double> sorted = queries;
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return a < b || (b != b && a == a); });
    for (const std::vector<double>* xs : {&queries, static_cast<const std::vector<double>*>(&sorted)}) {
        for (std::size_t len = 0; len <= 40; ++len) {
            const std::vector<double> part(xs->begin(), xs->begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_SAME_BITS_ALL(derivative_each(core, order, part), derivative_many(core, order, part))
                << "order " << order << ", length " << len;
        }
        const std::vector<double> expected = derivative_each(core, order, *xs);
        EXPECT_SAME_BITS_ALL(expected, derivative_many(core, order, *xs)) << "order " << order;
        std::vector<double> in_place = *xs;
        ASSERT_TRUE(core.derivative_many(order, in_place, in_place).ok());
        EXPECT_SAME_BITS_ALL(expected, in_place) << "order " << order;
    }
}

// What a family tells the contract tests about itself:
//   static Core make();                     a new unfitted core
//   static Status fit(Core&, int variant);  a valid fit; variants 0 and 1 fit
//                                           different data
//   static Status fit_invalid(Core&);       a fit that fails
//   static std::vector<double> queries();   queries that evaluate without
//                                           failure, unsorted, the ends of the
//                                           range among them (a family whose
//                                           sorted batches take an inner knot
//                                           from its left leaves those out:
//                                           the tests also run sorted slices)
//   static constexpr const char* not_fitted;   the family's not-fitted text
//   static constexpr bool lengths_checked_first;  eval_many compares the
//                                           lengths before the fitted flag
//   static constexpr bool batch_equals_eval;  optional, true when left out;
//                                           false for a family whose batch
//                                           may round differently from eval:
//                                           it skips only the bit-for-bit
//                                           comparison of the two
template <class Core>
struct ContractTraits;

template <class Traits>
constexpr bool batch_equals_eval() {
    if constexpr (requires { Traits::batch_equals_eval; }) {
        return Traits::batch_equals_eval;
    } else {
        return true;
    }
}

template <class Core>
class CoreContract : public ::testing::Test {
protected:
    using Traits = ContractTraits<Core>;

    static std::vector<double> eval_each(const Core& core, const std::vector<double>& xs) {
        std::vector<double> out;
        for (double q : xs) {
            const Result<double> r = core.eval(q);
            EXPECT_TRUE(r.ok()) << r.message();
            out.push_back(r.value());
        }
        return out;
    }

    static std::vector<double> eval_batch(const Core& core, const std::vector<double>& xs) {
        std::vector<double> out(xs.size(), -12345.0);
        const Status status = core.eval_many(xs, out);
        EXPECT_TRUE(status.ok()) << status.message();
        return out;
    }

    static Core fitted(int variant) {
        Core core = Traits::make();
        const Status status = Traits::fit(core, variant);
        EXPECT_TRUE(status.ok()) << status.message();
        return core;
    }
};

TYPED_TEST_SUITE_P(CoreContract);

TYPED_TEST_P(CoreContract, UnfittedRefusesEveryEvaluationWithItsText) {
    const TypeParam core = TestFixture::Traits::make();
    EXPECT_FALSE(core.is_fitted());
    const Result<double> one = core.eval(0.5);
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.message(), TestFixture::Traits::not_fitted);
    EXPECT_FALSE(core.accepts(0.5));
    double value = 7.0;
    EXPECT_FALSE(core.try_eval(0.5, value));
    EXPECT_EQ(value, 7.0);

    const std::vector<double> xs = {0.5, 0.25};
    std::vector<double> out = {7.0, 7.0};
    const Status batch = core.eval_many(xs, out);
    ASSERT_FALSE(batch.ok());
    EXPECT_EQ(batch.message(), TestFixture::Traits::not_fitted);
    EXPECT_EQ(out, (std::vector<double>{7.0, 7.0}));
}

TYPED_TEST_P(CoreContract, EvalManyComparesLengthsAndWritesNothingOnFailure) {
    const TypeParam core = TestFixture::fitted(0);
    const std::vector<double> xs = {0.5, 0.25, 0.75, 0.125, 1.0};
    std::vector<double> out(4, 7.0);
    const Status status = core.eval_many(xs, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "input and output must have the same length (5 vs 4)");
    EXPECT_EQ(out, std::vector<double>(4, 7.0));

    // On an unfitted core the family's order of the two checks decides.
    const TypeParam unfitted = TestFixture::Traits::make();
    const Status both = unfitted.eval_many(xs, out);
    ASSERT_FALSE(both.ok());
    if (TestFixture::Traits::lengths_checked_first) {
        EXPECT_EQ(both.message(), "input and output must have the same length (5 vs 4)");
    } else {
        EXPECT_EQ(both.message(), TestFixture::Traits::not_fitted);
    }

    std::vector<double> empty;
    EXPECT_TRUE(core.eval_many(empty, empty).ok());
}

TYPED_TEST_P(CoreContract, FailedFitChangesNothing) {
    TypeParam unfitted = TestFixture::Traits::make();
    EXPECT_FALSE(TestFixture::Traits::fit_invalid(unfitted).ok());
    EXPECT_FALSE(unfitted.is_fitted());

    TypeParam core = TestFixture::fitted(0);
    const std::vector<double> xs = TestFixture::Traits::queries();
    for (double q : xs) EXPECT_TRUE(core.accepts(q)) << q;
    const std::vector<double> before = TestFixture::eval_each(core, xs);
    EXPECT_FALSE(TestFixture::Traits::fit_invalid(core).ok());
    EXPECT_TRUE(core.is_fitted());
    EXPECT_SAME_BITS_ALL(before, TestFixture::eval_each(core, xs));

    // A successful refit replaces the data wholesale.
    ASSERT_TRUE(TestFixture::Traits::fit(core, 1).ok());
    EXPECT_SAME_BITS_ALL(TestFixture::eval_each(TestFixture::fitted(1), xs), TestFixture::eval_each(core, xs));
}

TYPED_TEST_P(CoreContract, EvalManyEqualsEvalBitForBitInAnyOrder) {
    if constexpr (!batch_equals_eval<typename TestFixture::Traits>()) {
        GTEST_SKIP() << "this family's batched evaluation may round differently from eval";
    }
    for (int variant : {0, 1}) {
        const TypeParam core = TestFixture::fitted(variant);
        std::vector<double> xs = TestFixture::Traits::queries();
        EXPECT_SAME_BITS_ALL(TestFixture::eval_each(core, xs), TestFixture::eval_batch(core, xs));
        // Reversed, then twice over: batches of every length a blocked loop
        // splits differently.
        std::vector<double> reversed(xs.rbegin(), xs.rend());
        EXPECT_SAME_BITS_ALL(TestFixture::eval_each(core, reversed), TestFixture::eval_batch(core, reversed));
        for (std::size_t len = 0; len <= xs.size(); ++len) {
            std::vector<double> part(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_SAME_BITS_ALL(TestFixture::eval_each(core, part), TestFixture::eval_batch(core, part));
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(CoreContract, UnfittedRefusesEveryEvaluationWithItsText,
                            EvalManyComparesLengthsAndWritesNothingOnFailure, FailedFitChangesNothing,
                            EvalManyEqualsEvalBitForBitInAnyOrder);

// ---- the calculus contract ---------------------------------------------------

// derivative_many equals derivative query by query, bit for bit, for every
// order up to max_order: on every prefix of up to 40 queries of xs, of xs
// sorted and of xs reversed (blocked loops split each length differently,
// sorted batches take the forward paths), and on the whole of each, at every
// vector level the processor has.
template <class Core>
void expect_derivative_many_equals_derivative(const Core& core, std::vector<double> xs, std::size_t max_order) {
    std::vector<double> sorted = xs;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<double> reversed(sorted.rbegin(), sorted.rend());
    at_each_simd_level([&](auto) {
        for (std::size_t order = 0; order <= max_order; ++order) {
            SCOPED_TRACE("order " + std::to_string(order));
            const std::vector<double>* batches[] = {&xs, &sorted, &reversed};
            for (const std::vector<double>* batch : batches) {
                for (std::size_t len = 0; len <= std::min<std::size_t>(40, batch->size()); ++len) {
                    const std::vector<double> part(batch->begin(), batch->begin() + static_cast<std::ptrdiff_t>(len));
                    ASSERT_SAME_BITS_ALL(derivative_each(core, order, part), derivative_many(core, order, part))
                        << "length " << len;
                }
                ASSERT_SAME_BITS_ALL(derivative_each(core, order, *batch), derivative_many(core, order, *batch));
            }
        }
    });
}

// What a family may add to its ContractTraits for these tests:
//   static std::vector<double> calculus_queries();  queries where derivatives
//                                                   and integrals are taken,
//                                                   inner knots among them;
//                                                   queries() when left out
//   static constexpr std::size_t degree;            the highest order worth
//                                                   testing (orders above it
//                                                   give 0); 4 when left out
template <class Traits>
std::vector<double> calculus_queries() {
    if constexpr (requires { Traits::calculus_queries(); }) {
        return Traits::calculus_queries();
    } else {
        return Traits::queries();
    }
}

template <class Traits>
constexpr std::size_t calculus_degree() {
    if constexpr (requires { Traits::degree; }) {
        return Traits::degree;
    } else {
        return 4;
    }
}

template <class Core>
class CalculusContract : public CoreContract<Core> {
protected:
    using Traits = ContractTraits<Core>;

    // The queries, the midpoints of their sorted neighbours and a long
    // pseudo-random spread between their ends.
    static std::vector<double> spread() {
        std::vector<double> base = calculus_queries<Traits>();
        std::vector<double> sorted = base;
        std::sort(sorted.begin(), sorted.end());
        std::vector<double> xs = base;
        for (std::size_t i = 1; i < sorted.size(); ++i) xs.push_back(sorted[i - 1] + (sorted[i] - sorted[i - 1]) * 0.5);
        std::uint64_t state = 12345;
        const double lo = sorted.front();
        const double hi = sorted.back();
        for (int i = 0; i < 600; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = static_cast<double>(state >> 11) * 0x1p-53;
            xs.push_back(i % 7 == 0 ? base[static_cast<std::size_t>(i) % base.size()] : lo + (hi - lo) * u);
        }
        return xs;
    }
};

TYPED_TEST_SUITE_P(CalculusContract);

TYPED_TEST_P(CalculusContract, UnfittedRefusesWithEvalsTextAndWritesNothing) {
    using Family = typename TestFixture::Traits;
    const TypeParam core = Family::make();
    for (std::size_t order : {0u, 1u, 3u}) {
        const Result<double> one = core.derivative(0.5, order);
        ASSERT_FALSE(one.ok());
        EXPECT_EQ(one.message(), Family::not_fitted);
        const std::vector<double> xs = {0.5, 0.25};
        std::vector<double> out = {7.0, 7.0};
        const Status batch = core.derivative_many(order, xs, out);
        ASSERT_FALSE(batch.ok());
        EXPECT_EQ(batch.message(), Family::not_fitted);
        EXPECT_EQ(out, (std::vector<double>{7.0, 7.0}));
        std::vector<double> empty;
        EXPECT_EQ(core.derivative_many(order, empty, empty).message(), Family::not_fitted);
    }
    const Result<double> area = core.integrate(0.0, 0.5);
    ASSERT_FALSE(area.ok());
    EXPECT_EQ(area.message(), Family::not_fitted);
}

TYPED_TEST_P(CalculusContract, DerivativeManyChecksAsEvalMany) {
    using Family = typename TestFixture::Traits;
    const TypeParam core = TestFixture::fitted(0);
    const std::vector<double> xs = {0.5, 0.25, 0.75, 0.125, 1.0};
    std::vector<double> out(4, 7.0);
    for (std::size_t order : {0u, 1u, 2u}) {
        const Status status = core.derivative_many(order, xs, out);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.message(), "input and output must have the same length (5 vs 4)");
        EXPECT_EQ(out, std::vector<double>(4, 7.0));
        std::vector<double> empty;
        EXPECT_TRUE(core.derivative_many(order, empty, empty).ok());
    }
    const TypeParam unfitted = Family::make();
    const Status both = unfitted.derivative_many(1, xs, out);
    EXPECT_EQ(both.message(), Family::lengths_checked_first ? std::string_view("input and output must have the same length (5 vs 4)")
                                                             : std::string_view(Family::not_fitted));
}

TYPED_TEST_P(CalculusContract, OrderZeroIsEvalBitForBit) {
    for (int variant : {0, 1}) {
        const TypeParam core = TestFixture::fitted(variant);
        const std::vector<double> xs = TestFixture::spread();
        const std::vector<double> values = TestFixture::eval_each(core, xs);
        EXPECT_SAME_BITS_ALL(values, derivative_each(core, 0, xs));
        EXPECT_SAME_BITS_ALL(values, derivative_many(core, 0, xs));
        std::vector<double> sorted = xs;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_SAME_BITS_ALL(TestFixture::eval_each(core, sorted), derivative_many(core, 0, sorted));
    }
}

TYPED_TEST_P(CalculusContract, DerivativeManyEqualsDerivativeBitForBit) {
    for (int variant : {0, 1}) {
        expect_derivative_many_equals_derivative(TestFixture::fitted(variant), TestFixture::spread(),
                                                 calculus_degree<typename TestFixture::Traits>() + 1);
    }
}

TYPED_TEST_P(CalculusContract, IntegralsAreAntisymmetricAndAdditive) {
    for (int variant : {0, 1}) {
        const TypeParam core = TestFixture::fitted(variant);
        const std::vector<double> xs = calculus_queries<typename TestFixture::Traits>();
        for (double a : xs) {
            EXPECT_SAME_BITS(0.0, integral(core, a, a));
            EXPECT_TRUE(std::isnan(integral(core, a, std::nan(""))));
            EXPECT_TRUE(std::isnan(integral(core, std::nan(""), a)));
            for (double b : xs) {
                const double ab = integral(core, a, b);
                if (a != b) {
                    EXPECT_SAME_BITS(-ab, integral(core, b, a)) << a << " " << b;
                }
                for (double c : xs) {
                    const double bc = integral(core, b, c);
                    const double ac = integral(core, a, c);
                    EXPECT_NEAR(ab + bc, ac, 1e-12 * (1.0 + std::fabs(ab) + std::fabs(bc)))
                        << "a=" << a << " b=" << b << " c=" << c;
                }
            }
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(CalculusContract, UnfittedRefusesWithEvalsTextAndWritesNothing,
                            DerivativeManyChecksAsEvalMany, OrderZeroIsEvalBitForBit,
                            DerivativeManyEqualsDerivativeBitForBit, IntegralsAreAntisymmetricAndAdditive);

}  // namespace ondrivo::testing
