// Shared support of the core tests: bit-exact comparison that reports the
// distance in ULPs, and the contract tests that every family runs.
//
// A family joins the contract tests from its own test file: it specialises
// ContractTraits<Core> and instantiates the suite,
//
//     template <> struct ContractTraits<LinearCore> { ... };
//     INSTANTIATE_TYPED_TEST_SUITE_P(Linear, CoreContract, LinearCore);
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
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

}  // namespace ondrivo::testing
