// Throughput of linear eval_many: 10^6 queries on n = 1000 points, for a
// sorted batch, an unsorted batch on an equally spaced grid and an unsorted
// batch on an unequal grid. Prints queries per second (best of several runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "core/linear_core.hpp"

namespace {

double best_seconds(const ondrivo::LinearCore& core, const std::vector<double>& q, std::vector<double>& out) {
    double best = 1e300;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!core.eval_many(q, out).ok()) return -1.0;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    const std::size_t n = 1000;
    const std::size_t m = 1000000;
    std::mt19937_64 rng(42);

    std::vector<double> x_equal(n), x_unequal(n), y(n);
    std::uniform_real_distribution<double> step(0.5, 1.5), value(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        x_equal[i] = static_cast<double>(i);
        x_unequal[i] = i == 0 ? 0.0 : x_unequal[i - 1] + step(rng);
        y[i] = value(rng);
    }
    ondrivo::LinearCore equal, unequal;
    if (!equal.fit(x_equal, y).ok() || !unequal.fit(x_unequal, y).ok()) return 1;

    auto queries = [&](double hi, bool sorted) {
        std::uniform_real_distribution<double> u(-1.0, hi + 1.0);
        std::vector<double> q(m);
        for (double& v : q) v = u(rng);
        if (sorted) std::sort(q.begin(), q.end());
        return q;
    };
    struct Case {
        const char* name;
        const ondrivo::LinearCore* core;
        std::vector<double> q;
    };
    const Case cases[] = {
        {"sorted, unequal grid", &unequal, queries(x_unequal.back(), true)},
        {"unsorted, equal grid", &equal, queries(x_equal.back(), false)},
        {"unsorted, unequal grid", &unequal, queries(x_unequal.back(), false)},
    };
    std::vector<double> out(m);
    std::printf("linear eval_many, n = %zu points, %zu queries\n", n, m);
    for (const Case& c : cases) {
        const double seconds = best_seconds(*c.core, c.q, out);
        if (seconds < 0) return 1;
        std::printf("  %-24s %8.1f M queries/s\n", c.name, static_cast<double>(m) / seconds / 1e6);
    }
    return 0;
}
