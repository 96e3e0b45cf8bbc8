// The C interface with the heap exhausted: every allocation that a call
// makes is made to fail in turn. Each such call returns -1 (null from create)
// with "out of memory", nothing aborts, and the handle keeps its state.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"
#include "tests/alloc_failure.h"

namespace {

// The functions of one family that the sweeps drive, and what it answers.
struct Family {
    const char* name;
    void* (*create)();  // with the family's creation parameters, if any
    void (*destroy)(void*);
    // Fits the points (x, y); a family that picks its own abscissae takes y.
    int (*fit)(void*, const std::vector<double>& x, const std::vector<double>& y);
    int (*eval)(void*, double, double*);
    int (*eval_many)(void*, const double*, size_t, double*);
    const char* not_fitted;
    long fit_allocations;      // the fewest allocations a fit makes
    double outside;            // a query that a fitted handle refuses ...
    const char* outside_text;  // ... with this composed text; null for none
};

// The derivatives that the Hermite fit takes with x and y; made before any
// sweep, since a fit call may allocate nothing of its own.
const std::vector<double> good_dy = {0.5, -1.0, 0.0, 2.0, 1.0};

const Family families[] = {
    {"linear", ondrivo_linear_create, ondrivo_linear_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_linear_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_linear_eval, ondrivo_linear_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
    {"quadratic", ondrivo_quadratic_create, ondrivo_quadratic_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_quadratic_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_quadratic_eval, ondrivo_quadratic_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
    {"cubic_spline", ondrivo_cubic_spline_create, ondrivo_cubic_spline_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_cubic_spline_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_cubic_spline_eval, ondrivo_cubic_spline_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2,
     0.0, nullptr},
    // Five nodes on an interval that holds every probe.
    {"chebyshev", [] { return ondrivo_chebyshev_create(5, -1.0, 6.0, 1); }, ondrivo_chebyshev_destroy,
     [](void* h, const std::vector<double>&, const std::vector<double>& y) {
         return ondrivo_chebyshev_fit(h, y.data(), y.size());
     },
     ondrivo_chebyshev_eval, ondrivo_chebyshev_eval_many, "Interpolator not fitted. Call fit(y) first.", 1, 7.0,
     "x value 7.0000 is outside interpolation range [-1.0000, 6.0000]"},
    {"least_squares", [] { return ondrivo_least_squares_create(2); }, ondrivo_least_squares_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_least_squares_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_least_squares_eval, ondrivo_least_squares_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2,
     0.0, nullptr},
    {"rbf", [] { return ondrivo_rbf_create(0, 1.0); }, ondrivo_rbf_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_rbf_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_rbf_eval, ondrivo_rbf_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    {"hermite", ondrivo_hermite_create, ondrivo_hermite_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_hermite_fit(h, x.data(), x.size(), y.data(), y.size(), good_dy.data(), good_dy.size());
     },
     ondrivo_hermite_eval, ondrivo_hermite_eval_many, "Interpolator not fitted. Call fit(x, y, dy) first.", 2,
     0.0, nullptr},
    {"lagrange", ondrivo_lagrange_create, ondrivo_lagrange_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_lagrange_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_lagrange_eval, ondrivo_lagrange_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
    {"newton", ondrivo_newton_create, ondrivo_newton_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_newton_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_newton_eval, ondrivo_newton_eval_many, "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
};

const std::vector<double> good_x = {0.0, 1.0, 2.0, 3.5, 5.0};
const std::vector<double> good_y = {1.0, -1.0, 2.0, 0.5, 3.0};
const std::vector<double> other_y = {2.0, 0.0, -2.0, 1.5, 1.0};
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
        EXPECT_GE(sweep(f, "refit", fitted, [&](void* h) { return f.fit(h, good_x, other_y); }, 0, ""),
                  f.fit_allocations);
        sweep(f, "eval", fitted, [&](void* h) { return f.eval(h, 0.5, out); }, 0, "");
        sweep(f, "eval unfitted", unfitted, [&](void* h) { return f.eval(h, 0.5, out); }, -1, f.not_fitted);
        sweep(f, "eval_many", fitted, [&](void* h) { return f.eval_many(h, q, 4, out); }, 0, "");
        sweep(f, "eval_many unfitted", unfitted, [&](void* h) { return f.eval_many(h, q, 4, out); }, -1,
              f.not_fitted);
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
        std::thread fresh([&] {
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

}  // namespace
