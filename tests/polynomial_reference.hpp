// A polynomial in monomial form with small integer coefficients, for the
// tests of the global polynomial families: on integer abscissae and dyadic
// queries its values and derivatives are exact in double arithmetic, so an
// interpolant of its own degree must reproduce them exactly.
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace ondrivo::testing {

struct MonomialPolynomial {
    std::vector<double> a;  // a[k] multiplies t^k

    // Random integer coefficients in [-3, 3], `count` of them.
    static MonomialPolynomial random(std::size_t count, std::mt19937_64& rng) {
        std::uniform_int_distribution<int> coefficient(-3, 3);
        MonomialPolynomial p;
        for (std::size_t k = 0; k < count; ++k) p.a.push_back(coefficient(rng));
        return p;
    }

    // The order-th derivative at t by Horner's scheme on the coefficients
    // a[k] k! / (k - order)!.
    double derivative(double t, std::size_t order = 0) const {
        double s = 0.0;
        for (std::size_t k = a.size(); k-- > order;) {
            double c = a[k];
            for (std::size_t j = k - order + 1; j <= k; ++j) c = c * static_cast<double>(j);
            s = s * t + c;
        }
        return s;
    }
    double operator()(double t) const { return derivative(t, 0); }

    // The integral from u to v, through the antiderivative's coefficients
    // a[k] / (k + 1) (not exact in general).
    double integral(double u, double v) const {
        const auto big_p = [this](double t) {
            double s = 0.0;
            for (std::size_t k = a.size(); k-- > 0;) s = s * t + a[k] / static_cast<double>(k + 1);
            return s * t;
        };
        return big_p(v) - big_p(u);
    }
    // The scale of the terms of that integral, sum |a[k]| (|u|^(k+1) +
    // |v|^(k+1)) / (k + 1): its rounding is relative to this.
    double integral_scale(double u, double v) const {
        double s = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const double e = static_cast<double>(k + 1);
            s += std::fabs(a[k]) * (std::pow(std::fabs(u), e) + std::pow(std::fabs(v), e)) / e;
        }
        return s;
    }
};

}  // namespace ondrivo::testing
