// The RBF family's own checks: creation by kernel number and ε, a fit that
// leaves the lengths to the core, the weights and the count; and its values
// for each kernel number, against the kernel system written out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"
#include "tests/dense_reference.hpp"

namespace {

using Vec = std::vector<double>;
constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A handle that is destroyed with the test.
struct Rbf {
    void* handle;
    explicit Rbf(unsigned kernel_id = 0, double epsilon = 1.0) : handle(ondrivo_rbf_create(kernel_id, epsilon)) {
        EXPECT_NE(handle, nullptr);
    }
    ~Rbf() { ondrivo_rbf_destroy(handle); }
    Rbf(const Rbf&) = delete;
    Rbf& operator=(const Rbf&) = delete;
    int fit(const Vec& x, const Vec& y) { return ondrivo_rbf_fit(handle, x.data(), x.size(), y.data(), y.size()); }
    std::pair<int, double> eval(double q) {
        double out = -12345.0;
        const int rc = ondrivo_rbf_eval(handle, q, &out);
        return {rc, rc == 0 ? out : 0.0};
    }
    Vec weights() {
        Vec w(ondrivo_rbf_count(handle));
        EXPECT_EQ(ondrivo_rbf_weights(handle, w.data(), w.size()), 0) << last_error();
        return w;
    }
};

void leave_a_failure() { ASSERT_EQ(ondrivo_rbf_fit(nullptr, nullptr, 0, nullptr, 0), -1); }

// The kernel number first, then ε (NaN passes), both before anything is
// created; a create clears a pending text and a refusal leaves its own.
TEST(RbfCreate, RefusesTheKernelNumberThenEpsilon) {
    struct Case {
        unsigned kernel_id;
        double epsilon;
        const char* text;  // null: created
    };
    const Case cases[] = {
        {5, 1.0, "Unknown kernel id"},
        {UINT32_MAX, 1.0, "Unknown kernel id"},
        {5, 0.0, "Unknown kernel id"},
        {0, 0.0, "epsilon must be positive"},
        {0, -1.0, "epsilon must be positive"},
        {1, -inf, "epsilon must be positive"},
        {3, -0.0, "epsilon must be positive"},  // also for a kernel that ignores ε
        {4, 1.0, nullptr},
        {0, nan, nullptr},
        {2, 1e-300, nullptr},
        {0, inf, nullptr},
    };
    for (const Case& c : cases) {
        leave_a_failure();
        void* handle = ondrivo_rbf_create(c.kernel_id, c.epsilon);
        if (c.text) {
            EXPECT_EQ(handle, nullptr) << c.kernel_id << " " << c.epsilon;
            EXPECT_EQ(last_error(), c.text);
        } else {
            EXPECT_NE(handle, nullptr) << c.kernel_id << " " << c.epsilon;
            EXPECT_EQ(last_error(), "");
            EXPECT_EQ(ondrivo_rbf_count(handle), 0u);
        }
        ondrivo_rbf_destroy(handle);
    }
}

// Handle, pointers, then the core's checks with their texts (the lengths with
// their counts); a failed fit changes nothing.
TEST(RbfFit, ChecksInOrderWithTheCoresTextsAndChangesNothing) {
    const double x[] = {0, 1, 2, 3};
    const double y[] = {1, -1, 2, 0};
    const double repeated[] = {1, 2, 1};
    const double signed_zeros[] = {0.0, -0.0};
    const double nan_repeated[] = {1, NAN, 1};
    const size_t huge = SIZE_MAX / 2;  // no array is that long; the copy fails before any read
    struct Case {
        unsigned kernel_id;
        double epsilon;
        bool null_handle;
        const double* x;
        size_t x_len;
        const double* y;
        size_t y_len;
        const char* text;
    };
    const Case cases[] = {
        {0, 1.0, true, nullptr, 3, nullptr, 2, "rbf handle is null"},
        {0, 1.0, false, nullptr, 3, y, 3, "pointer must not be null"},
        {0, 1.0, false, x, 3, nullptr, 3, "pointer must not be null"},
        {0, 1.0, false, nullptr, 0, nullptr, 0, "pointer must not be null"},
        {0, 1.0, false, x, 3, y, 2, "x and y must have the same length (3 vs 2)"},
        {0, 1.0, false, x, 0, y, 0, "x and y cannot be empty"},
        {0, 1.0, false, repeated, 3, y, 3, "x values must be distinct"},
        {1, 1.0, false, signed_zeros, 2, y, 2, "x values must be distinct"},
        {0, 1.0, false, nan_repeated, 3, y, 3, "x values must not be NaN"},  // before distinctness
        {4, 1.0, false, nan_repeated, 2, y, 2, "x values must not be NaN"},  // increasing around it
        {4, 1.0, false, x, 1, y, 1, "Singular matrix near pivot 0"},  // φ(0) = 0
        {3, 1.0, false, x, 2, y, 2, "Singular matrix near pivot 0"},  // every entry 0: ln 1 = 0
        {0, 1e-9, false, x, 3, y, 3, "Singular matrix near pivot 1"},  // every entry rounds to 1
        {0, 1.0, false, x, huge, y, huge, "out of memory"},
    };
    for (const Case& c : cases) {
        Rbf rbf(c.kernel_id, c.epsilon);
        void* handle = c.null_handle ? nullptr : rbf.handle;
        EXPECT_EQ(ondrivo_rbf_fit(handle, c.x, c.x_len, c.y, c.y_len), -1);
        EXPECT_EQ(last_error(), c.text);
        EXPECT_EQ(ondrivo_rbf_count(rbf.handle), 0u);
        EXPECT_EQ(rbf.eval(0.5).first, -1);
        EXPECT_EQ(last_error(), not_fitted);
    }

    Rbf rbf;
    ASSERT_EQ(rbf.fit({0, 1, 2}, {1, 2, 0}), 0);
    const Vec weights = rbf.weights();
    const auto before = rbf.eval(0.5);
    for (const auto& [bad, text] : {std::pair<Vec, const char*>{{0, 1, 0}, "x values must be distinct"},
                                    {{0, NAN, 2}, "x values must not be NaN"}}) {
        ASSERT_EQ(rbf.fit(bad, {1, 2, 3}), -1);
        EXPECT_EQ(last_error(), text);
        EXPECT_EQ(ondrivo_rbf_count(rbf.handle), 3u);
        EXPECT_EQ(rbf.weights(), weights);
        EXPECT_EQ(rbf.eval(0.5), before);
    }
}

// Handle, out_ptr, then the core: not fitted, then the number of weights;
// nothing is written on failure.
TEST(RbfWeights, ChecksInOrderAndWriteOnlyAWholeCopy) {
    Rbf fitted, unfitted;
    ASSERT_EQ(fitted.fit({3, 0, 1, 2}, {1, -1, 2, 0}), 0);
    double out[5] = {7, 7, 7, 7, 7};
    struct Case {
        void* handle;
        double* out;
        size_t out_len;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, nullptr, 4, "rbf handle is null"},
        {fitted.handle, nullptr, 4, "out_ptr must be non-null"},
        {unfitted.handle, nullptr, 0, "out_ptr must be non-null"},
        {unfitted.handle, out, 0, not_fitted},
        {unfitted.handle, out, 4, not_fitted},
        {fitted.handle, out, 3, "weights and output must have the same length (4 vs 3)"},
        {fitted.handle, out, 5, "weights and output must have the same length (4 vs 5)"},
        {fitted.handle, out, 0, "weights and output must have the same length (4 vs 0)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ondrivo_rbf_weights(c.handle, c.out, c.out_len), -1);
        EXPECT_EQ(last_error(), c.text);
        for (double v : out) EXPECT_EQ(v, 7);
    }
    leave_a_failure();
    ASSERT_EQ(ondrivo_rbf_weights(fitted.handle, out, 4), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_NE(out[0], 7);
    EXPECT_EQ(out[4], 7);
}

// The count has no status: it neither sets nor clears the text.
TEST(RbfCount, CountsTheCentresAndLeavesTheText) {
    Rbf rbf;  // clears the text
    EXPECT_EQ(ondrivo_rbf_count(nullptr), 0u);
    EXPECT_EQ(last_error(), "");  // a null handle sets nothing
    leave_a_failure();
    EXPECT_EQ(ondrivo_rbf_count(rbf.handle), 0u);
    EXPECT_EQ(ondrivo_rbf_count(nullptr), 0u);
    EXPECT_EQ(last_error(), "rbf handle is null");
    ASSERT_EQ(rbf.fit({0, 2, 1, 5, 4}, {1, 2, 3, 4, 5}), 0);
    EXPECT_EQ(ondrivo_rbf_count(rbf.handle), 5u);
    ASSERT_EQ(rbf.fit({0, 2}, {1, 2}), 0);
    EXPECT_EQ(ondrivo_rbf_count(rbf.handle), 2u);
}

// φ of each kernel number for the signed difference d, one rounding per line.
double phi(unsigned kernel_id, double epsilon, double d) {
    const double r = std::fabs(d);
    switch (kernel_id) {
        case 0: {
            const double e2 = epsilon * epsilon;
            const double a = e2 * r;
            const double b = a * r;
            return std::exp(-b);
        }
        case 1:
        case 2: {
            const double t = epsilon * r;
            const double t2 = t * t;
            const double root = std::sqrt(t2 + 1.0);
            return kernel_id == 1 ? root : 1.0 / root;
        }
        case 3: {
            if (d == 0.0) return 0.0;
            const double dd = d * d;
            return dd * std::log(r);
        }
        default:
            return r;
    }
}

// Every kernel number selects its kernel and ε reaches it: the weights are
// the plain elimination's solution of the kernel system, in the caller's
// order of the centres, and the values their sums.
TEST(RbfValues, EachKernelNumberFollowsItsKernelSystemBitForBit) {
    const Vec x = {0.5, -1.25, 2.0, 0.0, 3.75, 1.5};  // unsorted, unequally spaced
    const Vec y = {1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    const Vec q = {-5.0, -1.25, 0.1, 0.5, 1.0, 2.5, 3.75, 9.0, -0.0};
    const double epsilon = 0.7;
    for (unsigned id = 0; id < 5; ++id) {
        const size_t n = x.size();
        std::vector<Vec> k(n, Vec(n));
        for (size_t i = 0; i < n; ++i) {
            k[i][i] = id == 0 ? 1.0 : phi(id, epsilon, 0.0);
            for (size_t j = i + 1; j < n; ++j) k[i][j] = k[j][i] = phi(id, epsilon, x[i] - x[j]);
        }
        const auto expected = ondrivo::testing::reference_solve(k, y);
        ASSERT_FALSE(expected.singular_column.has_value());

        Rbf rbf(id, epsilon);
        ASSERT_EQ(rbf.fit(x, y), 0);
        EXPECT_EQ(rbf.weights(), expected.x) << "kernel " << id;
        Vec many(q.size(), 7.0);
        ASSERT_EQ(ondrivo_rbf_eval_many(rbf.handle, q.data(), q.size(), many.data()), 0);
        for (size_t i = 0; i < q.size(); ++i) {
            double s = 0.0;
            for (size_t j = 0; j < n; ++j) {
                const double term = expected.x[j] * phi(id, epsilon, q[i] - x[j]);
                s = s + term;
            }
            EXPECT_EQ(rbf.eval(q[i]), std::make_pair(0, s)) << "kernel " << id << " at " << q[i];
            EXPECT_EQ(many[i], s) << "kernel " << id << " at " << q[i];
        }
    }
}

}  // namespace
