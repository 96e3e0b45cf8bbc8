// Gaussian elimination with partial pivoting and back substitution, written
// out plainly as the comparison for the tests of the dense solver and of the
// fits that use it: one rounding per line, rows exchanged by copying their
// contents, the pivot test spelled out for NaN.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace ondrivo::testing {

struct ReferenceSolution {
    std::vector<double> x;                       // when no pivot failed
    std::optional<std::size_t> singular_column;  // the first failing column
};

inline ReferenceSolution reference_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Pivot: the first row of largest magnitude; NaN neither wins nor loses.
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            const double candidate = std::fabs(a[i][k]);
            const double current = std::fabs(a[p][k]);
            if (std::isnan(candidate) || std::isnan(current)) continue;
            if (candidate > current) p = i;
        }
        if (p != k) {
            for (std::size_t j = 0; j < n; ++j) {
                const double t = a[k][j];
                a[k][j] = a[p][j];
                a[p][j] = t;
            }
            const double t = b[k];
            b[k] = b[p];
            b[p] = t;
        }
        const double magnitude = std::fabs(a[k][k]);
        if (!std::isnan(magnitude) && magnitude < 1e-12) return {{}, k};
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j) {
                const double product = a[k][j] * f;
                a[i][j] = a[i][j] - product;
            }
            const double product = f * b[k];
            b[i] = b[i] - product;
        }
    }
    std::vector<double> x(n, 0.0);
    for (std::size_t ii = n; ii > 0; --ii) {
        const std::size_t i = ii - 1;
        double s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) {
            const double product = a[i][j] * x[j];
            s = s - product;
        }
        x[i] = s / a[i][i];
    }
    return {x, std::nullopt};
}

}  // namespace ondrivo::testing
