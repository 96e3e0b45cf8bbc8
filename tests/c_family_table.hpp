// Every C family behind one set of function pointers, with data that every
// family fits, for the tests that drive every family alike (the
// exhausted-heap sweeps, the thread tests). A family with creation
// parameters appears with one choice of them; the spline's end conditions
// by number (given derivatives, periodic) appear beside its default.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "matlab/ondrivo.h"

namespace ondrivo_tests {

// The functions of one family that the tests drive, and what it answers.
struct Family {
    const char* name;
    void* (*create)();  // with the family's creation parameters, if any
    void (*destroy)(void*);
    // Fits the points (x, y); a family that picks its own abscissae takes y.
    int (*fit)(void*, const std::vector<double>& x, const std::vector<double>& y);
    int (*eval)(void*, double, double*);
    int (*eval_many)(void*, const double*, size_t, double*);
    int (*derivative)(void*, unsigned int, double, double*);
    int (*derivative_many)(void*, unsigned int, const double*, size_t, double*);
    int (*integrate)(void*, double, double, double*);
    const char* not_fitted;
    long fit_allocations;      // the fewest allocations a fit makes
    double outside;            // a query that a fitted handle refuses ...
    const char* outside_text;  // ... with this composed text; null for none
};

// The derivatives that the Hermite fit takes with x and y; made before any
// sweep, since a fit call may allocate nothing of its own.
inline const std::vector<double> good_dy = {0.5, -1.0, 0.0, 2.0, 1.0};

inline const Family families[] = {
    {"linear", ondrivo_linear_create, ondrivo_linear_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_linear_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_linear_eval, ondrivo_linear_eval_many,
     ondrivo_linear_derivative, ondrivo_linear_derivative_many, ondrivo_linear_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
    {"quadratic", ondrivo_quadratic_create, ondrivo_quadratic_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_quadratic_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_quadratic_eval, ondrivo_quadratic_eval_many,
     ondrivo_quadratic_derivative, ondrivo_quadratic_derivative_many, ondrivo_quadratic_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
    {"cubic_spline", ondrivo_cubic_spline_create, ondrivo_cubic_spline_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_cubic_spline_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_cubic_spline_eval, ondrivo_cubic_spline_eval_many,
     ondrivo_cubic_spline_derivative, ondrivo_cubic_spline_derivative_many, ondrivo_cubic_spline_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2,
     0.0, nullptr},
    // A first derivative on the left, a second on the right.
    {"cubic_spline_bc", [] { return ondrivo_cubic_spline_create_bc(1, 0.5, 2, -1.0); }, ondrivo_cubic_spline_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_cubic_spline_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_cubic_spline_eval, ondrivo_cubic_spline_eval_many,
     ondrivo_cubic_spline_derivative, ondrivo_cubic_spline_derivative_many, ondrivo_cubic_spline_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    // Periodic, fitted with the last value made the first's (copied on the
    // stack: a fit call may allocate nothing of its own).
    {"cubic_spline_periodic", [] { return ondrivo_cubic_spline_create_bc(3, 0.0, 3, 0.0); },
     ondrivo_cubic_spline_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         double closed[8];
         if (y.empty() || y.size() > std::size(closed)) {
             return ondrivo_cubic_spline_fit(h, x.data(), x.size(), y.data(), y.size());
         }
         std::copy(y.begin(), y.end(), closed);
         closed[y.size() - 1] = y[0];
         return ondrivo_cubic_spline_fit(h, x.data(), x.size(), closed, y.size());
     },
     ondrivo_cubic_spline_eval, ondrivo_cubic_spline_eval_many,
     ondrivo_cubic_spline_derivative, ondrivo_cubic_spline_derivative_many, ondrivo_cubic_spline_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    {"pchip", ondrivo_pchip_create, ondrivo_pchip_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_pchip_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_pchip_eval, ondrivo_pchip_eval_many,
     ondrivo_pchip_derivative, ondrivo_pchip_derivative_many, ondrivo_pchip_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    // The modified weights (makima).
    {"akima", [] { return ondrivo_akima_create(1); }, ondrivo_akima_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_akima_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_akima_eval, ondrivo_akima_eval_many,
     ondrivo_akima_derivative, ondrivo_akima_derivative_many, ondrivo_akima_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    {"steffen", ondrivo_steffen_create, ondrivo_steffen_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_steffen_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_steffen_eval, ondrivo_steffen_eval_many,
     ondrivo_steffen_derivative, ondrivo_steffen_derivative_many, ondrivo_steffen_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    // The nearest knot's value.
    {"step", [] { return ondrivo_step_create(2); }, ondrivo_step_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_step_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_step_eval, ondrivo_step_eval_many,
     ondrivo_step_derivative, ondrivo_step_derivative_many, ondrivo_step_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    // Five nodes on an interval that holds every probe.
    {"chebyshev", [] { return ondrivo_chebyshev_create(5, -1.0, 6.0, 1); }, ondrivo_chebyshev_destroy,
     [](void* h, const std::vector<double>&, const std::vector<double>& y) {
         return ondrivo_chebyshev_fit(h, y.data(), y.size());
     },
     ondrivo_chebyshev_eval, ondrivo_chebyshev_eval_many,
     ondrivo_chebyshev_derivative, ondrivo_chebyshev_derivative_many, ondrivo_chebyshev_integrate,
     "Interpolator not fitted. Call fit(y) first.", 1, 7.0,
     "x value 7.0000 is outside interpolation range [-1.0000, 6.0000]"},
    {"least_squares", [] { return ondrivo_least_squares_create(2); }, ondrivo_least_squares_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_least_squares_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_least_squares_eval, ondrivo_least_squares_eval_many,
     ondrivo_least_squares_derivative, ondrivo_least_squares_derivative_many, ondrivo_least_squares_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2,
     0.0, nullptr},
    {"rbf", [] { return ondrivo_rbf_create(0, 1.0); }, ondrivo_rbf_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_rbf_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_rbf_eval, ondrivo_rbf_eval_many,
     ondrivo_rbf_derivative, ondrivo_rbf_derivative_many, ondrivo_rbf_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0, nullptr},
    {"hermite", ondrivo_hermite_create, ondrivo_hermite_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_hermite_fit(h, x.data(), x.size(), y.data(), y.size(), good_dy.data(), good_dy.size());
     },
     ondrivo_hermite_eval, ondrivo_hermite_eval_many,
     ondrivo_hermite_derivative, ondrivo_hermite_derivative_many, ondrivo_hermite_integrate,
     "Interpolator not fitted. Call fit(x, y, dy) first.", 2,
     0.0, nullptr},
    {"lagrange", ondrivo_lagrange_create, ondrivo_lagrange_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_lagrange_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_lagrange_eval, ondrivo_lagrange_eval_many,
     ondrivo_lagrange_derivative, ondrivo_lagrange_derivative_many, ondrivo_lagrange_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
    {"newton", ondrivo_newton_create, ondrivo_newton_destroy,
     [](void* h, const std::vector<double>& x, const std::vector<double>& y) {
         return ondrivo_newton_fit(h, x.data(), x.size(), y.data(), y.size());
     },
     ondrivo_newton_eval, ondrivo_newton_eval_many,
     ondrivo_newton_derivative, ondrivo_newton_derivative_many, ondrivo_newton_integrate,
     "Interpolator not fitted. Call fit(x, y) first.", 2, 0.0,
     nullptr},
};

inline const std::vector<double> good_x = {0.0, 1.0, 2.0, 3.5, 5.0};
inline const std::vector<double> good_y = {1.0, -1.0, 2.0, 0.5, 3.0};
inline const std::vector<double> other_y = {2.0, 0.0, -2.0, 1.5, 1.0};
}  // namespace ondrivo_tests
