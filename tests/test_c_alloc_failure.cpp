// The C interface with the heap exhausted: every allocation that a call
// makes is made to fail in turn. Each such call returns -1 (null from create)
// with "out of memory", nothing aborts, and the handle keeps its state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_family_table.hpp"
#include "tests/c_support.hpp"
#include "tests/alloc_failure.h"
#include "tests/test_thread.hpp"

namespace {

using namespace ondrivo_tests;

const std::vector<double> probe_x = {-1.0, 0.25, 1.5, 3.0, 4.75, 6.0};

// What a handle answers: each probe's status and value.
std::vector<std::pair<int, double>> probe(const Family& f, void* handle) {
    std::vector<std::pair<int, double>> answers;
    for (double q : probe_x) {
        double out = -1.0;
        const int rc = f.eval(handle, q, &out);
        answers.emplace_back(rc, rc == 0 ? out : 0.0);
    }
    return answers;
}

// Runs `call` on a handle made by `make`, failing its k-th allocation for
// k = 0, 1, ... until a run makes no allocation fail; then that run must end
// as expected (its return and text). Gives the number of allocations swept.
template <class Make, class Call>
long sweep(const Family& f, const char* what, Make make, Call call, int expected_rc, const std::string& expected_text) {
    for (long k = 0;; ++k) {
        if (k == 1000) {
            ADD_FAILURE() << f.name << " " << what << ": no end to its allocations";
            return k;
        }
        void* handle = make();
        const auto before = probe(f, handle);
        alloc_fail_at(k);
        const int rc = call(handle);
        const bool injected = alloc_disarm() != 0;
        const std::string text = last_error();
        const auto after = probe(f, handle);
        f.destroy(handle);
        if (!injected) {
            EXPECT_EQ(rc, expected_rc) << f.name << " " << what;
            EXPECT_EQ(text, expected_text) << f.name << " " << what;
            return k;
        }
        // A failure the library absorbs (a sort that falls back to working
        // in place) leaves the call's own outcome.
        const bool absorbed = rc == expected_rc && text == expected_text;
        EXPECT_TRUE(absorbed || (rc == -1 && text == "out of memory"))
            << f.name << " " << what << ", allocation " << k << ": " << rc << " \"" << text << "\"";
        if (rc == -1) {
            EXPECT_EQ(before, after) << f.name << " " << what << ", allocation " << k << ": the handle changed";
        }
    }
}

TEST(ExhaustedHeap, EveryCallFailsInOrderAndKeepsTheHandle) {
    for (const Family& f : families) {
        auto unfitted = [&] { return f.create(); };
        auto fitted = [&] {
            void* h = f.create();
            EXPECT_EQ(f.fit(h, good_x, good_y), 0);
            return h;
        };
        const double q[] = {0.5, -1.0, 2.5, 1.0};
        double out[4];
        // A fit allocates at least its new arrays: the sweep has work to do.
        EXPECT_GE(sweep(f, "fit", unfitted, [&](void* h) { return f.fit(h, good_x, good_y); }, 0, ""),
                  f.fit_allocations);
        // A refit may work in the last fit's arrays and allocate less.
        sweep(f, "refit", fitted, [&](void* h) { return f.fit(h, good_x, other_y); }, 0, "");
        sweep(f, "eval", fitted, [&](void* h) { return f.eval(h, 0.5, out); }, 0, "");
        sweep(f, "eval unfitted", unfitted, [&](void* h) { return f.eval(h, 0.5, out); }, -1, f.not_fitted);
        sweep(f, "eval_many", fitted, [&](void* h) { return f.eval_many(h, q, 4, out); }, 0, "");
        sweep(f, "eval_many unfitted", unfitted, [&](void* h) { return f.eval_many(h, q, 4, out); }, -1,
              f.not_fitted);
        for (unsigned int order : {0u, 1u, 2u}) {
            const std::string at = " order " + std::to_string(order);
            sweep(f, ("derivative" + at).c_str(), fitted, [&](void* h) { return f.derivative(h, order, 0.5, out); },
                  0, "");
            sweep(f, ("derivative_many" + at).c_str(), fitted,
                  [&](void* h) { return f.derivative_many(h, order, q, 4, out); }, 0, "");
        }
        sweep(f, "derivative unfitted", unfitted, [&](void* h) { return f.derivative(h, 1, 0.5, out); }, -1,
              f.not_fitted);
        sweep(f, "derivative_many unfitted", unfitted, [&](void* h) { return f.derivative_many(h, 1, q, 4, out); },
              -1, f.not_fitted);
        sweep(f, "integrate", fitted, [&](void* h) { return f.integrate(h, -0.5, 2.5, out); }, 0, "");
        sweep(f, "integrate unfitted", unfitted, [&](void* h) { return f.integrate(h, -0.5, 2.5, out); }, -1,
              f.not_fitted);
        if (f.outside_text != nullptr) {
            const double refused_derivative[] = {0.5, f.outside, 2.5, 1.0};
            sweep(f, "derivative outside", fitted, [&](void* h) { return f.derivative(h, 1, f.outside, out); }, -1,
                  f.outside_text);
            sweep(f, "derivative_many outside", fitted,
                  [&](void* h) { return f.derivative_many(h, 1, refused_derivative, 4, out); }, -1, f.outside_text);
            sweep(f, "integrate outside", fitted, [&](void* h) { return f.integrate(h, 0.5, f.outside, out); }, -1,
                  f.outside_text);
        }
        if (f.outside_text != nullptr) {
            // The refusal composes its text: that can run out of memory too.
            const double refused[] = {0.5, f.outside, 2.5, 1.0};
            EXPECT_GE(sweep(f, "eval outside", fitted, [&](void* h) { return f.eval(h, f.outside, out); }, -1,
                            f.outside_text),
                      1);
            sweep(f, "eval_many outside", fitted, [&](void* h) { return f.eval_many(h, refused, 4, out); }, -1,
                  f.outside_text);
        }
    }
}

TEST(ExhaustedHeap, LagrangeUpdatesFailWholeAndKeepTheHandle) {
    const Family* found = std::find_if(std::begin(families), std::end(families),
                                       [](const Family& f) { return std::string(f.name) == "lagrange"; });
    ASSERT_NE(found, std::end(families));
    const Family& f = *found;
    auto fitted = [&] {
        void* h = f.create();
        EXPECT_EQ(f.fit(h, good_x, good_y), 0);
        return h;
    };
    EXPECT_GE(sweep(f, "update_y", fitted,
                    [&](void* h) { return ondrivo_lagrange_update_y(h, other_y.data(), other_y.size()); }, 0, ""),
              2);
    EXPECT_GE(sweep(f, "add_point", fitted, [&](void* h) { return ondrivo_lagrange_add_point(h, 2.5, 1.0); }, 0, ""),
              2);
    sweep(f, "add_point existing", fitted, [&](void* h) { return ondrivo_lagrange_add_point(h, 1.0, 1.0); }, -1,
          "x_new 1 already exists");
}

// Fits that end in a composed refusal (or, for the global polynomials, take
// repeated abscissae), and the RBF weights with and without a length
// mismatch: each ends as it does with memory to spare, or with "out of
// memory", and the handle is kept.
TEST(ExhaustedHeap, RefusedFitsAndTheRbfWeights) {
    const std::vector<double> repeated_x = {1.0, 1.0, 2.0};
    const std::vector<double> three_y = {0.0, 1.0, 2.0};
    for (const Family& f : families) {
        void* reference = f.create();
        const int rc = f.fit(reference, repeated_x, three_y);
        const std::string text = last_error();
        f.destroy(reference);
        auto fitted = [&] {
            void* h = f.create();
            EXPECT_EQ(f.fit(h, good_x, good_y), 0);
            return h;
        };
        sweep(f, "fit repeated", fitted, [&](void* h) { return f.fit(h, repeated_x, three_y); }, rc, text);
        if (std::string(f.name) == "rbf") {
            double w[5];
            sweep(f, "weights", fitted, [&](void* h) { return ondrivo_rbf_weights(h, w, 5); }, 0, "");
            EXPECT_GE(sweep(f, "weights mismatch", fitted, [&](void* h) { return ondrivo_rbf_weights(h, w, 3); }, -1,
                            "weights and output must have the same length (5 vs 3)"),
                      1);
        }
    }
}

TEST(ExhaustedHeap, CreateGivesNullWithAText) {
    for (const Family& f : families) {
        for (long k = 0;; ++k) {
            ASSERT_LT(k, 100);
            alloc_fail_at(k);
            void* handle = f.create();
            const bool injected = alloc_disarm() != 0;
            const std::string text = last_error();
            f.destroy(handle);
            if (!injected) {
                EXPECT_NE(handle, nullptr);
                EXPECT_EQ(text, "");
                break;
            }
            EXPECT_EQ(handle, nullptr) << f.name;
            EXPECT_EQ(text, "out of memory") << f.name;
        }
    }
}

// A composed message needs the thread's own string, which its first such
// message creates: with that allocation failing the text says so instead.
TEST(ExhaustedHeap, AThreadsFirstCallsNeedNoAllocation) {
    const Family& f = families[0];
    void* handle = f.create();
    ASSERT_EQ(f.fit(handle, good_x, good_y), 0);
    const std::vector<double> repeated = {1.0, 0.0, 1.0};
    const std::vector<double> three = {5.0, 6.0, 7.0};
    for (long k = 0;; ++k) {
        ASSERT_LT(k, 100);
        bool injected = false;
        int fixed_rc = 0, composed_rc = 0;
        std::string fixed_text, composed_text;
        double out = 0.0;
        TestThread fresh([&] {
            // Every allocation fails: the thread's last-error store must
            // come into being without one.
            alloc_fail_all();
            fixed_rc = f.eval(nullptr, 0.5, &out);
            alloc_disarm();
            fixed_text = last_error();
            alloc_fail_at(k);
            composed_rc = f.fit(handle, repeated, three);  // refused by the core
            injected = alloc_disarm() != 0;
            composed_text = last_error();
        });
        fresh.join();
        EXPECT_EQ(fixed_rc, -1);
        EXPECT_EQ(fixed_text, std::string(f.name) + " handle is null");
        EXPECT_EQ(composed_rc, -1);
        if (!injected) {
            EXPECT_EQ(composed_text, "x values must be distinct");
            break;
        }
        EXPECT_TRUE(composed_text == "out of memory" || composed_text == "x values must be distinct")
            << "allocation " << k << ": " << composed_text;
    }
    f.destroy(handle);
}

// A thread's first evaluations need no allocation either: on a thread whose
// every allocation fails, single queries walking the data in order (which a
// segment hint may serve) and a small batch give the values that a thread
// able to allocate gets.
TEST(ExhaustedHeap, AThreadsFirstEvaluationsNeedNoAllocation) {
    const std::vector<double> q = {-1.0, 0.25, 0.5, 1.25, 1.5, 2.0, 3.0, 4.0, 4.75, 6.0};
    for (const Family& f : families) {
        void* handle = f.create();
        ASSERT_EQ(f.fit(handle, good_x, good_y), 0) << f.name;
        std::vector<double> expected(q.size()), expected_many(q.size()), one(q.size()), many(q.size());
        for (size_t i = 0; i < q.size(); ++i) ASSERT_EQ(f.eval(handle, q[i], &expected[i]), 0) << f.name;
        ASSERT_EQ(f.eval_many(handle, q.data(), q.size(), expected_many.data()), 0) << f.name;
        int failed = 0;
        TestThread fresh([&] {
            alloc_fail_all();
            for (size_t i = 0; i < q.size(); ++i) failed += f.eval(handle, q[i], &one[i]) != 0;
            failed += f.eval_many(handle, q.data(), q.size(), many.data()) != 0;
            alloc_disarm();
        });
        fresh.join();
        EXPECT_EQ(failed, 0) << f.name;
        const size_t bytes = q.size() * sizeof(double);
        EXPECT_EQ(std::memcmp(one.data(), expected.data(), bytes), 0) << f.name;
        EXPECT_EQ(std::memcmp(many.data(), expected_many.data(), bytes), 0) << f.name;
        f.destroy(handle);
    }
}

// On a grid large enough for the bucket table, whose storage the fit takes
// (or goes without when that allocation fails) and the first large batch
// fills: a batch allocates nothing, the first included, and gives the values
// of single calls, whichever allocation of the fit failed.
TEST(ExhaustedHeap, LargeGridBatchesAllocateNothing) {
    const LargeGrid grid = large_grid(3);
    const std::vector<double>& x = grid.x;
    const std::vector<double>& y = grid.y;
    const std::vector<double>& q = grid.q;
    const size_t n = x.size();
    void* handle = ondrivo_linear_create();
    ASSERT_EQ(ondrivo_linear_fit(handle, x.data(), n, y.data(), n), 0);
    std::vector<double> expected(q.size()), out(q.size());
    for (size_t i = 0; i < q.size(); ++i) ASSERT_EQ(ondrivo_linear_eval(handle, q[i], &expected[i]), 0);
    for (long k = 0;; ++k) {
        ASSERT_LT(k, 100);
        alloc_fail_at(k);
        const int fit_rc = ondrivo_linear_fit(handle, x.data(), n, y.data(), n);
        const bool injected = alloc_disarm() != 0;
        EXPECT_TRUE(fit_rc == 0 || (injected && last_error() == "out of memory")) << "allocation " << k;
        for (int batch = 0; batch < 2; ++batch) {
            alloc_fail_all();
            const int rc = ondrivo_linear_eval_many(handle, q.data(), q.size(), out.data());
            EXPECT_EQ(alloc_disarm(), 0) << "allocation " << k << ", batch " << batch << ": it allocated";
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(double)), 0) << "allocation " << k;
        }
        if (!injected) break;
    }
    ondrivo_linear_destroy(handle);
}

}  // namespace
