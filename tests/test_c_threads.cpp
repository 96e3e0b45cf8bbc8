// The C interface on many threads at once, as MATLAB's workers or a C
// caller's thread pool use it; run under ThreadSanitizer by make test.
//   - One fitted handle per family evaluated by several threads at once:
//     evaluation only reads, so every thread gets the values a lone thread
//     gets, and the sanitizer sees no race (no cache, cursor or scratch
//     space shared through the handle).
//   - Threads with handles of their own, failing and succeeding in turn:
//     each thread reads only its own last-error text, and a thread that ends
//     with a composed text releases it (the store's destructor at exit).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "tests/c_family_table.hpp"
#include "tests/c_support.hpp"
#include "tests/test_thread.hpp"

namespace {

using namespace ondrivo_tests;

constexpr int thread_count = 4;

std::vector<double> queries() {
    // Sorted and unsorted runs, so that every batch path is taken.
    std::vector<double> q;
    for (int i = 0; i < 64; ++i) q.push_back(-0.5 + 0.09 * i);
    for (int i = 0; i < 64; ++i) q.push_back(5.0 - 0.07 * ((i * 37) % 64));
    return q;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Threads, ConcurrentEvaluationsOfOneHandleAgreeWithALoneThread) {
    const std::vector<double> q = queries();
    for (const Family& f : families) {
        void* handle = f.create();
        ASSERT_EQ(f.fit(handle, good_x, good_y), 0) << f.name;
        std::vector<double> expected(q.size());
        ASSERT_EQ(f.eval_many(handle, q.data(), q.size(), expected.data()), 0) << f.name;
        std::vector<double> single(q.size());
        for (size_t i = 0; i < q.size(); ++i) ASSERT_EQ(f.eval(handle, q[i], &single[i]), 0);

        std::atomic<int> wrong{0};
        std::vector<TestThread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&] {
                std::vector<double> out(q.size()), one(q.size());
                for (int round = 0; round < 20; ++round) {
                    if (f.eval_many(handle, q.data(), q.size(), out.data()) != 0 || !same_bits(out, expected)) ++wrong;
                    for (size_t i = 0; i < q.size(); ++i) {
                        if (f.eval(handle, q[i], &one[i]) != 0) ++wrong;
                    }
                    if (!same_bits(one, single)) ++wrong;
                }
            });
        }
        for (TestThread& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0) << f.name;
        f.destroy(handle);
    }
}

// Derivatives and integrals only read the handle too: threads that take
// them while others evaluate get a lone thread's bits.
TEST(Threads, ConcurrentDerivativesAndIntegralsAgreeWithALoneThread) {
    const std::vector<double> q = queries();
    const double bounds[][2] = {{-0.5, 4.0}, {3.0, 0.25}, {1.0, 1.0}, {0.0, 5.0}};
    for (const Family& f : families) {
        void* handle = f.create();
        ASSERT_EQ(f.fit(handle, good_x, good_y), 0) << f.name;
        std::vector<double> expected[3];
        for (unsigned int order = 0; order < 3; ++order) {
            expected[order].resize(q.size());
            ASSERT_EQ(f.derivative_many(handle, order, q.data(), q.size(), expected[order].data()), 0) << f.name;
        }
        std::vector<double> areas(std::size(bounds));
        for (size_t i = 0; i < areas.size(); ++i) {
            ASSERT_EQ(f.integrate(handle, bounds[i][0], bounds[i][1], &areas[i]), 0) << f.name;
        }
        std::vector<double> values(q.size());
        ASSERT_EQ(f.eval_many(handle, q.data(), q.size(), values.data()), 0) << f.name;

        std::atomic<int> wrong{0};
        std::vector<TestThread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                std::vector<double> out(q.size()), one(q.size()), area(areas.size());
                for (int round = 0; round < 10; ++round) {
                    if (t == 0) {  // one thread evaluates meanwhile
                        if (f.eval_many(handle, q.data(), q.size(), out.data()) != 0 || !same_bits(out, values))
                            ++wrong;
                        continue;
                    }
                    const unsigned int order = static_cast<unsigned int>((t + round) % 3);
                    if (f.derivative_many(handle, order, q.data(), q.size(), out.data()) != 0 ||
                        !same_bits(out, expected[order]))
                        ++wrong;
                    for (size_t i = 0; i < q.size(); ++i) {
                        if (f.derivative(handle, order, q[i], &one[i]) != 0) ++wrong;
                    }
                    if (!same_bits(one, expected[order])) ++wrong;
                    for (size_t i = 0; i < area.size(); ++i) {
                        if (f.integrate(handle, bounds[i][0], bounds[i][1], &area[i]) != 0) ++wrong;
                    }
                    if (!same_bits(area, areas)) ++wrong;
                }
            });
        }
        for (TestThread& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0) << f.name;
        f.destroy(handle);
    }
}

// A grid large enough for the bucket table, which the first large batch
// fills while other threads evaluate batches and single queries (each
// thread following its own segment hint) on the same handle, and a refit
// between rounds: everything the values a lone thread got before.
TEST(Threads, LargeGridTableAndHintsUnderConcurrentReaders) {
    LargeGrid grid = large_grid(9);
    const std::vector<double>& x = grid.x;
    std::vector<double>& y = grid.y;  // negated between rounds
    const std::vector<double>& q = grid.q;
    const size_t n = x.size();
    std::vector<double> in_order(4000);
    for (size_t i = 0; i < in_order.size(); ++i) in_order[i] = 30.0 + 0.37 * static_cast<double>(i);

    void* handle = ondrivo_linear_create();
    for (int refit = 0; refit < 2; ++refit) {
        ASSERT_EQ(ondrivo_linear_fit(handle, x.data(), n, y.data(), n), 0);
        // Before any table: single queries bisect.
        std::vector<double> expected(q.size()), expected_sorted(in_order.size());
        for (size_t i = 0; i < q.size(); ++i) ASSERT_EQ(ondrivo_linear_eval(handle, q[i], &expected[i]), 0);
        for (size_t i = 0; i < in_order.size(); ++i) {
            ASSERT_EQ(ondrivo_linear_eval(handle, in_order[i], &expected_sorted[i]), 0);
        }
        std::atomic<int> wrong{0};
        std::vector<TestThread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                std::vector<double> out(q.size());
                double one = 0.0;
                for (int round = 0; round < 3; ++round) {
                    if ((t + round) % 2 == 0) {
                        if (ondrivo_linear_eval_many(handle, q.data(), q.size(), out.data()) != 0 ||
                            !same_bits(out, expected)) {
                            ++wrong;
                        }
                    }
                    for (size_t i = 0; i < in_order.size(); ++i) {
                        if (ondrivo_linear_eval(handle, in_order[i], &one) != 0 ||
                            std::memcmp(&one, &expected_sorted[i], sizeof one) != 0) {
                            ++wrong;
                        }
                    }
                }
            });
        }
        for (TestThread& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0);
        for (double& v : y) v = -v;
    }
    ondrivo_linear_destroy(handle);
}

TEST(Threads, EachThreadKeepsItsOwnLastErrorWhileOthersWork) {
    std::atomic<int> wrong{0};
    std::vector<TestThread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            const Family& f = families[static_cast<size_t>(t) % std::size(families)];
            for (int round = 0; round < 50; ++round) {
                void* handle = f.create();
                double out = 0.0;
                // A fixed text, a composed one (the repeated abscissae or the
                // Chebyshev count), then success clearing it.
                if (f.eval(handle, 0.5, &out) != -1 || last_error() != f.not_fitted) ++wrong;
                const std::vector<double> two = {1.0, 1.0};
                if (f.fit(handle, two, two) == -1 && last_error().empty()) ++wrong;
                if (f.fit(handle, good_x, good_y) != 0 || !last_error().empty()) ++wrong;
                if (f.eval(handle, 0.5, &out) != 0 || !last_error().empty()) ++wrong;
                f.destroy(handle);
            }
            // End with a composed text of its own, which the thread's exit
            // releases.
            void* linear = ondrivo_linear_create();
            const double x[] = {1.0, 1.0};
            ondrivo_linear_fit(linear, x, 2, x, 2);
            if (last_error() != "x values must be distinct") ++wrong;
            ondrivo_linear_destroy(linear);
        });
    }
    for (TestThread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
