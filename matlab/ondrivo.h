/*
 * ondrivo.h: one-dimensional interpolation on doubles, the C interface of
 * libondrivo.
 *
 * Thirteen families of functions named ondrivo_<family>_<operation>, one
 * family per method: linear, step, quadratic, cubic_spline, pchip, akima,
 * steffen, hermite, lagrange, newton, chebyshev, least_squares and rbf. The
 * header is plain C that compiles as C89, C99 and C++; it uses only void,
 * int, unsigned char, unsigned int, size_t, double and char, and defines no
 * macro besides its include guard,
 * so that MATLAB's loadlibrary reads it as it is.
 *
 * Handles. A family's create returns an opaque handle that the caller owns
 * until it passes it, once, to the same family's destroy; destroy accepts
 * NULL and then does nothing. A handle is valid only with the functions of
 * its own family (which cannot detect a handle of another family or one
 * already destroyed). Every function that takes a handle refuses NULL with
 * the text "<family> handle is null" ("least squares handle is null" for
 * least_squares). create returns NULL when memory runs out, and in the
 * cases its family lists.
 *
 * Arguments, in this order: the handle; then the inputs, each array as a
 * pointer followed by its length in elements (size_t); then the outputs.
 * Arrays are the caller's. An input array (const double*) is read during
 * the call only: fit copies what it keeps, and nothing keeps a caller's
 * pointer. An output array or value (double*) is written only when the call
 * succeeds; the one exception is chebyshev eval_many (see there).
 *
 * Status. Functions that return int return 0 on success and -1 on failure.
 * Each checks its arguments in the order listed with it and stops at the
 * first failed check. A failed call changes nothing: a failed fit leaves
 * the earlier fit in force, and an unfitted handle stays unfitted.
 *
 * Last error. A failure (-1, or NULL from a create) sets the calling
 * thread's last-error text, which says why in the words quoted below (and
 * "out of memory" when memory ran out); ondrivo_last_error copies it out.
 * Every successful call and every create clears it; destroy,
 * ondrivo_rbf_count and the last-error functions leave it alone. The text
 * is per thread: a thread never sees another thread's failures.
 *
 * Threads. The library takes no locks and starts no threads. Any number of
 * threads may evaluate one fitted handle at the same time (eval and
 * eval_many only read it); fit, the Lagrange updates and destroy must not
 * overlap any other call on the same handle.
 *
 * Evaluation, every family: eval(handle, x, out_value) stores the value at
 * x where out_value points; eval_many(handle, x_ptr, n, out_ptr) writes the
 * value at x_ptr[i] to out_ptr[i] for i < n, with exactly the same result
 * per query as eval, except in these cases, where the two agree only up to
 * rounding (they may differ in the last bits):
 *   - linear, quadratic, cubic_spline: a sorted batch (every query >= the
 *     one before) finds each query's piece by a forward walk with exact
 *     comparisons. A query exactly on an inner knot then takes the piece to
 *     its left in linear and cubic_spline, while eval on x that are not
 *     equally spaced takes the piece to its right (and gives that knot's y
 *     exactly). On equally spaced x, eval computes a query's piece from its
 *     distance to the first x, which for a query within rounding of a knot
 *     can be the neighbour of the batch's piece.
 *   - chebyshev with Clenshaw's method: eval_many maps each query to [-1, 1]
 *     as x*s + o, with s = 2/(x_max - x_min) and o = -1 - x_min*s computed
 *     once per call; eval as ((x - x_min) + (x - x_min))/(x_max - x_min) - 1.
 *   - rbf with the gaussian kernel, when fit found the centres equally
 *     spaced: eval_many sums by a recurrence of three exponentials per query
 *     that takes the centres as lying exactly on the grid; eval sums one
 *     exponential per centre (the derivatives of order 1 and above take
 *     the recurrence in single calls too, so that theirs agree bit for bit).
 * Unless a family says otherwise:
 *   eval checks: handle; out_value NULL: "out_value must be non-null";
 *     not fitted: "Interpolator not fitted. Call fit(x, y) first.".
 *   eval_many checks: handle; x_ptr or out_ptr NULL: "x_ptr and out_ptr
 *     must be non-null"; n = 0 succeeds at once, also before any fit; not
 *     fitted: "Interpolator not fitted. Call fit(x, y) first.".
 *
 * Derivatives and integrals, every family:
 *   derivative(handle, order, x, out_value) stores the order-th derivative
 *     at x of what eval computes; order 0 gives eval's value bit for bit.
 *   derivative_many(handle, order, x_ptr, n, out_ptr) writes the order-th
 *     derivative at x_ptr[i] to out_ptr[i] for i < n, with exactly the
 *     same result per query as derivative.
 *   integrate(handle, a, b, out_value) stores the definite integral of
 *     what eval computes from a to b: 0 for a = b, and b < a gives the
 *     negative of the integral from b to a.
 * derivative and integrate check as the family's eval does, and
 * derivative_many as its eval_many does, in the same order and with the
 * same texts; they only read the handle, like eval. Each family states
 * what its derivatives and integrals are.
 */
#ifndef ONDRIVO_H
#define ONDRIVO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Copies the calling thread's last-error text into buffer: at most
 * buffer_len - 1 bytes and a terminating zero, nothing when buffer is NULL
 * or buffer_len is 0 (the text is cut at a byte, not a character). Returns
 * the size that holds the whole text with its zero: 1 for an empty text,
 * and a result greater than buffer_len means the copy was cut short, so a
 * caller can ask with (NULL, 0) first and then pass a buffer of that size.
 * Never fails and never changes the text. The thirteen
 * ondrivo_<family>_last_error names are the same function; any of them reads
 * the text of any family's failure.
 */
size_t ondrivo_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_linear_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_quadratic_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_cubic_spline_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_hermite_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_lagrange_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_newton_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_chebyshev_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_least_squares_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_rbf_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_pchip_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_akima_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_steffen_last_error(char* buffer, size_t buffer_len);
size_t ondrivo_step_last_error(char* buffer, size_t buffer_len);

/*
 * linear: piecewise linear interpolation; outside the data the end values
 * hold.
 *
 * create: a new unfitted handle. destroy: releases the handle and its data.
 * fit(handle, x_ptr, x_len, y_ptr, y_len) copies the points (any order; they
 * are sorted by x) and replaces any earlier fit. Checks: handle; x_ptr or
 * y_ptr NULL: "x_ptr and y_ptr must be non-null"; x_len != y_len: "x and y
 * must have the same length"; x_len = 0: "x and y cannot be empty"; a NaN
 * anywhere in x: "x values must not be NaN"; a repeated x: "x values must
 * be distinct". eval, eval_many: as stated at the top.
 *
 * derivative: order 1 is the slope (y[i+1] - y[i]) / (x[i+1] - x[i]) of
 * the segment that eval selects (at an inner knot, the segment to its
 * right), and 0 at and beyond the end knots, where the end values hold;
 * orders 2 and up are 0. integrate: from left to right, the held end
 * values times the lengths outside the data, and on each segment's part
 * [u, v] the trapezoid ((f(u) + f(v)) * 0.5) * (v - u).
 */
void* ondrivo_linear_create(void);
void ondrivo_linear_destroy(void* handle);
int ondrivo_linear_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_linear_eval(void* handle, double x, double* out_value);
int ondrivo_linear_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_linear_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_linear_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                   double* out_ptr);
int ondrivo_linear_integrate(void* handle, double a, double b, double* out_value);

/*
 * step: the value of one knot, held on each side of it; outside the data
 * the end values hold.
 *
 * create(kind): a new unfitted handle; kind is 0 previous (the value of the
 * largest knot <= x), 1 next (the value of the smallest knot >= x) or 2
 * nearest (the value of the closest knot; from the rounded midpoint of two
 * knots on, the larger knot's). Any other kind: NULL with the text "step
 * kind must be 0 (previous), 1 (next) or 2 (nearest)". destroy: as linear.
 * fit(handle, x_ptr, x_len, y_ptr, y_len) copies the points (any order; they
 * are sorted by x) and replaces any earlier fit; one point is enough.
 * Checks: handle; x_ptr or y_ptr NULL: "x_ptr and y_ptr must be non-null";
 * x_len != y_len: "x and y must have the same length"; x_len = 0: "x and y
 * cannot be empty"; then the interpolator's own checks of x (NaN, repeated
 * values). eval, eval_many: as stated at the top.
 *
 * derivative: 0 at every order from 1 on (NaN at a NaN x). integrate: from
 * left to right, each held value times the length of the part of [a, b]
 * where it is held.
 */
void* ondrivo_step_create(int kind);
void ondrivo_step_destroy(void* handle);
int ondrivo_step_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_step_eval(void* handle, double x, double* out_value);
int ondrivo_step_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_step_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_step_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                 double* out_ptr);
int ondrivo_step_integrate(void* handle, double a, double b, double* out_value);

/*
 * quadratic: piecewise quadratic interpolation through overlapping triplets
 * of points; outside the data the first or last triplet's parabola goes on.
 *
 * create, destroy: as linear. fit(handle, x_ptr, x_len, y_ptr, y_len) copies
 * the points, which must come with x strictly increasing (they are not
 * sorted). Checks: handle; x_ptr or y_ptr NULL: "x_ptr and y_ptr must be
 * non-null"; x_len != y_len: "x and y must have the same length"; x_len < 3:
 * "Quadratic interpolation requires at least 3 data points"; x not strictly
 * increasing: "x values must be strictly increasing". eval, eval_many: as
 * stated at the top.
 *
 * derivative: that of the parabola a + b x + c x^2 that eval selects for
 * x: (2c) * x + b, then 2c, and 0 from order 3 on. integrate: from left to
 * right, each selected parabola p over its part [u, v] of [a, b] (the end
 * parabolas continued), ((c/3 * h + p'(u) * 0.5) * h + p(u)) * h with
 * h = v - u.
 */
void* ondrivo_quadratic_create(void);
void ondrivo_quadratic_destroy(void* handle);
int ondrivo_quadratic_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_quadratic_eval(void* handle, double x, double* out_value);
int ondrivo_quadratic_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_quadratic_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_quadratic_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                      double* out_ptr);
int ondrivo_quadratic_integrate(void* handle, double a, double b, double* out_value);

/*
 * cubic_spline: cubic spline, by default with not-a-knot end conditions;
 * outside the data the end pieces go on, and a periodic spline repeats
 * with the period P = x[n-1] - x[0].
 *
 * create: a new unfitted not-a-knot spline. create_bc(left_kind,
 * left_value, right_kind, right_value): a new unfitted spline with the
 * given condition at each end; a kind is 0 not-a-knot, 1 the first
 * derivative there equals the value, 2 the second derivative there equals
 * the value, or 3 periodic (value, first and second derivatives continuous
 * across the period; both ends, and fit then requires y[0] = y[n-1]); with
 * two points a not-a-knot or periodic end takes the secant's slope. The
 * value of a not-a-knot or periodic end is not used. Checks: left_kind not
 * 0 to 3: "left end kind must be 0 (not-a-knot), 1 (first derivative), 2
 * (second derivative) or 3 (periodic)"; right_kind likewise with "right end
 * kind ..."; periodic on one end only: the interpolator's text; each gives
 * NULL. destroy: as linear. fit(handle, x_ptr, x_len, y_ptr, y_len) copies
 * the points, which must come with x strictly increasing (they are not
 * sorted). Checks: handle; x_ptr or y_ptr NULL: "x_ptr and y_ptr must be
 * non-null"; x_len != y_len: "x and y must have the same length"; x_len < 2:
 * "Cubic spline interpolation requires at least 2 data points"; x not
 * strictly increasing: "x values must be strictly increasing"; periodic
 * with y[0] != y[n-1]: "y[0] must equal y[-1] for a periodic spline".
 * eval, eval_many: as stated at the top; a periodic spline first moves a
 * query outside [x[0], x[n-1]] into the period, as x[0] + r with
 * r = fmod(x - x[0], P), plus P when negative (+-inf give NaN).
 *
 * derivative: that of the piece a + b t + c t^2 + d t^3, t = x - x[i],
 * that eval selects for x: ((3d) * t + 2c) * t + b, then (6d) * t + 2c,
 * then 6d, and 0 from order 4 on. integrate: from left to right, each
 * selected piece (the end pieces continued) over its part [u, v] of
 * [a, b], F(v - x[i]) - F(u - x[i]) with
 * F(t) = ((((d * 0.25) * t + c/3) * t + b * 0.5) * t + a) * t. A periodic
 * spline takes the derivatives at the query moved into the period, and
 * integrates beyond the knots as the part up to the end of a's period,
 * the whole periods times the integral over one period, and the part of
 * b's period (bounds at +-inf give NaN).
 */
void* ondrivo_cubic_spline_create(void);
void* ondrivo_cubic_spline_create_bc(int left_kind, double left_value, int right_kind, double right_value);
void ondrivo_cubic_spline_destroy(void* handle);
int ondrivo_cubic_spline_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_cubic_spline_eval(void* handle, double x, double* out_value);
int ondrivo_cubic_spline_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_cubic_spline_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_cubic_spline_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                         double* out_ptr);
int ondrivo_cubic_spline_integrate(void* handle, double a, double b, double* out_value);

/*
 * pchip, akima, steffen: piecewise cubic Hermite interpolation, the cubic
 * on each interval fixed by the values and the slopes at its two knots,
 * the slopes given by the family's rule; C1, and outside the data the end
 * pieces go on. Two points give the straight line.
 *   pchip    Fritsch-Butland slopes (monotone data give a monotone
 *            interpolant) with one-sided three-point end slopes;
 *   akima    Akima's (1970) weighted slopes (method 0) or the modified,
 *            makima weights (method 1);
 *   steffen  Steffen's (1990) monotone slopes.
 *
 * create: a new unfitted handle. akima_create(method): method 0 akima or 1
 * makima; any other method: NULL with the text "akima method must be 0
 * (akima) or 1 (makima)". destroy: as linear. fit(handle, x_ptr, x_len,
 * y_ptr, y_len) copies the points, which must come with x strictly
 * increasing (they are not sorted). Checks: handle; x_ptr or y_ptr NULL:
 * "x_ptr and y_ptr must be non-null"; x_len != y_len: "x and y must have
 * the same length"; x_len < 2: "PCHIP interpolation requires at least 2
 * data points" ("Akima ...", "Steffen ..." in those families); x not
 * strictly increasing: "x values must be strictly increasing". eval,
 * eval_many: as stated at the top; a batch gives each query exactly eval's
 * value, sorted or not.
 *
 * derivative, integrate: as cubic_spline (not periodic), over these pieces.
 */
void* ondrivo_pchip_create(void);
void ondrivo_pchip_destroy(void* handle);
int ondrivo_pchip_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_pchip_eval(void* handle, double x, double* out_value);
int ondrivo_pchip_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_pchip_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_pchip_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                  double* out_ptr);
int ondrivo_pchip_integrate(void* handle, double a, double b, double* out_value);
void* ondrivo_akima_create(int method);
void ondrivo_akima_destroy(void* handle);
int ondrivo_akima_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_akima_eval(void* handle, double x, double* out_value);
int ondrivo_akima_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_akima_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_akima_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                  double* out_ptr);
int ondrivo_akima_integrate(void* handle, double a, double b, double* out_value);
void* ondrivo_steffen_create(void);
void ondrivo_steffen_destroy(void* handle);
int ondrivo_steffen_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_steffen_eval(void* handle, double x, double* out_value);
int ondrivo_steffen_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_steffen_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_steffen_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                    double* out_ptr);
int ondrivo_steffen_integrate(void* handle, double a, double b, double* out_value);

/*
 * hermite: the one polynomial of degree at most 2n - 1 through n values and
 * first derivatives; it extrapolates outside the data.
 *
 * create, destroy: as linear. fit(handle, x_ptr, x_len, y_ptr, y_len,
 * dy_ptr, dy_len) copies the points and their derivatives (any order; a
 * repeated x gives non-finite values, not an error). Checks: handle; any of
 * x_ptr, y_ptr, dy_ptr NULL: "x_ptr, y_ptr, and dy_ptr must be non-null";
 * lengths not all equal: "x, y, and dy must all have the same length";
 * x_len = 0: "x, y, and dy cannot be empty". eval, eval_many: as stated at
 * the top, with the text "Interpolator not fitted. Call fit(x, y, dy)
 * first.".
 *
 * derivative: the generalized Horner scheme over the Newton form on the
 * doubled nodes, the nested evaluation carrying the Taylor terms
 * d[j] = p^(j)(x) / j! along; the order-th derivative is order! * d[order],
 * and 0 from order 2n on. integrate: Gauss-Legendre with n points, exact
 * for the polynomial up to rounding.
 */
void* ondrivo_hermite_create(void);
void ondrivo_hermite_destroy(void* handle);
int ondrivo_hermite_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len,
                        const double* dy_ptr, size_t dy_len);
int ondrivo_hermite_eval(void* handle, double x, double* out_value);
int ondrivo_hermite_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_hermite_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_hermite_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                    double* out_ptr);
int ondrivo_hermite_integrate(void* handle, double a, double b, double* out_value);

/*
 * lagrange: barycentric Lagrange interpolation, the one polynomial of degree
 * at most n - 1 through n points; it extrapolates outside the data.
 *
 * create, destroy: as linear. fit(handle, x_ptr, x_len, y_ptr, y_len) copies
 * the points (any order; a repeated x gives non-finite values, not an
 * error). Checks: handle; x_ptr or y_ptr NULL: "x_ptr and y_ptr must be
 * non-null"; x_len != y_len: "x and y must have the same length"; x_len = 0:
 * "x and y cannot be empty". eval, eval_many: as stated at the top.
 *
 * update_y(handle, y_ptr, y_len) copies new values for the same nodes.
 * Checks: handle; y_ptr NULL: "y_ptr must be non-null"; y_len = 0: "y
 * cannot be empty"; not fitted: "Interpolator not fitted. Call fit(x, y)
 * first."; y_len different from the number of nodes: "New y must have the
 * same length as x".
 *
 * add_point(handle, x_new, y_new) adds one node. Checks: handle; not fitted:
 * "Interpolator not fitted. Call fit(x, y) first."; x_new already a node:
 * "x_new <x_new> already exists".
 *
 * derivative: the barycentric formula differentiated through divided
 * differences (Schneider and Werner), taken about the node nearest to x so
 * that no digits cancel next to a node; at a node it is the node formula
 * p'(x[i]) = sum over j != i of (w[j] / (x[i] - x[j])) (y[j] - y[i]) / w[i].
 * The order-th derivative is order! * D[order]; 0 from order n on; the
 * kept weights' common power of two cancels exactly. integrate:
 * Gauss-Legendre with ceil(n / 2) points on eval's values, exact for the
 * polynomial up to rounding.
 */
void* ondrivo_lagrange_create(void);
void ondrivo_lagrange_destroy(void* handle);
int ondrivo_lagrange_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_lagrange_eval(void* handle, double x, double* out_value);
int ondrivo_lagrange_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_lagrange_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_lagrange_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                     double* out_ptr);
int ondrivo_lagrange_integrate(void* handle, double a, double b, double* out_value);
int ondrivo_lagrange_update_y(void* handle, const double* y_ptr, size_t y_len);
int ondrivo_lagrange_add_point(void* handle, double x_new, double y_new);

/*
 * newton: Newton divided-difference interpolation, the one polynomial of
 * degree at most n - 1 through n points; it extrapolates outside the data.
 *
 * create, destroy: as linear. fit(handle, x_ptr, x_len, y_ptr, y_len) copies
 * the points (any order; a repeated x gives non-finite values, not an
 * error). Checks: handle; x_ptr or y_ptr NULL: "x_ptr and y_ptr must be
 * non-null"; x_len != y_len: "x and y must have the same length"; x_len = 0:
 * "x and y cannot be empty". eval, eval_many: as stated at the top.
 *
 * derivative: the generalized Horner scheme over the Newton form, the
 * nested evaluation carrying the Taylor terms d[j] = p^(j)(x) / j! along;
 * the order-th derivative is order! * d[order], and 0 from order n on.
 * integrate: Gauss-Legendre with ceil(n / 2) points, exact for the
 * polynomial up to rounding.
 */
void* ondrivo_newton_create(void);
void ondrivo_newton_destroy(void* handle);
int ondrivo_newton_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_newton_eval(void* handle, double x, double* out_value);
int ondrivo_newton_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_newton_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_newton_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                   double* out_ptr);
int ondrivo_newton_integrate(void* handle, double a, double b, double* out_value);

/*
 * chebyshev: interpolation on [x_min, x_max] through its own n_points
 * Chebyshev nodes of the first kind, in descending order:
 *     node j = (x_min + x_max)/2 + (x_max - x_min)/2 * cos((2j + 1) pi / (2 n_points)),
 * j = 0 ... n_points - 1. Queries outside the interval are refused.
 *
 * create(n_points, x_min, x_max, use_clenshaw): a new unfitted handle, or
 * NULL with the text "n_points must be positive" for n_points = 0 and "x_min
 * must be less than x_max" for x_min >= x_max. use_clenshaw is a one-byte
 * flag: nonzero sums the series by Clenshaw's recurrence, 0 term by term.
 * destroy: as linear.
 *
 * fit(handle, y_ptr, y_len) takes the values at the nodes, in node order,
 * and reads them during the call only. Checks: handle; y_ptr NULL: "pointer
 * must not be null"; y_len != n_points: "Expected <n_points> y values (one
 * for each Chebyshev node), got <y_len>".
 *
 * eval(handle, x, out_value). Checks, in this order: out_value NULL:
 * "out_value must be non-null"; handle; not fitted: "Interpolator not
 * fitted. Call fit(y) first."; x outside the interval: "x value <x> is
 * outside interpolation range [<x_min>, <x_max>]" (four decimals each).
 *
 * eval_many(handle, x_ptr, n, out_ptr). Checks: handle; x_ptr NULL, or
 * out_ptr NULL: "pointer must not be null"; then every batch, the empty one
 * included, goes to the interpolator: not fitted: as eval; a query outside
 * the interval: as eval. That last failure is the one that leaves output
 * behind: the values written before the batch stopped stay written (with
 * Clenshaw's method those of the blocks of 32, then 16, 8, 4 and single
 * queries before the block holding the query; term by term, those of the
 * queries before it).
 *
 * derivative(handle, order, x, out_value), integrate(handle, a, b,
 * out_value): checks as eval, in eval's order; x, a and b outside the
 * interval are refused with eval's text. The derivative is the series
 * differentiated order times, each time R[k-1] = R[k+1] + 2k E[k] and
 * D[k] = R[k] * s, D[0] = (R[0] * 0.5) * s with s = 2 / (x_max - x_min),
 * summed by Clenshaw's recurrence; 0 from order n_points on. The integral
 * is (F(t_b) - F(t_a)) * ((x_max - x_min) * 0.5), F the series
 * I[k] = (c[k-1] - c[k+1]) / (2k), I[1] = c[0] - c[2] * 0.5, I[0] = 0,
 * summed by Clenshaw's recurrence. derivative_many(handle, order, x_ptr,
 * n, out_ptr): checks as eval_many, and like eval_many a batch that stops
 * at a query outside the interval may leave the values written before it.
 */
void* ondrivo_chebyshev_create(size_t n_points, double x_min, double x_max, unsigned char use_clenshaw);
void ondrivo_chebyshev_destroy(void* handle);
int ondrivo_chebyshev_fit(void* handle, const double* y_ptr, size_t y_len);
int ondrivo_chebyshev_eval(void* handle, double x, double* out_value);
int ondrivo_chebyshev_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_chebyshev_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_chebyshev_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                      double* out_ptr);
int ondrivo_chebyshev_integrate(void* handle, double a, double b, double* out_value);

/*
 * least_squares: the least-squares polynomial of a fixed degree through the
 * normal equations of the raw powers of x (ill-conditioned for data far
 * from 0 or degrees beyond a handful); it extrapolates everywhere.
 *
 * create(degree): a new unfitted handle for any degree, 0 included.
 * destroy: as linear.
 *
 * fit(handle, x_ptr, x_len, y_ptr, y_len) copies the points (any order,
 * repeated x allowed). Checks: handle; x_ptr or y_ptr NULL: "pointer is
 * null"; x_len != y_len: "x and y must have the same length (<x_len> vs
 * <y_len>)"; no points: "x and y cannot be empty"; fewer than degree + 1
 * points: "Need at least <degree + 1> points for degree <degree>
 * polynomial"; singular normal equations: "Singular matrix near pivot
 * <k>". eval, eval_many: as stated at the top.
 *
 * derivative: Horner's rule over the differentiated coefficients
 * c[j + order] * k (k - 1) ... (k - order + 1), k = j + order; 0 beyond
 * the degree. integrate: G(b) - G(a), with G(x) Horner's rule over
 * c[k] / (k + 1), times x.
 */
void* ondrivo_least_squares_create(size_t degree);
void ondrivo_least_squares_destroy(void* handle);
int ondrivo_least_squares_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_least_squares_eval(void* handle, double x, double* out_value);
int ondrivo_least_squares_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_least_squares_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_least_squares_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                          double* out_ptr);
int ondrivo_least_squares_integrate(void* handle, double a, double b, double* out_value);

/*
 * rbf: radial basis function interpolation with one centre at each x, no
 * polynomial term; it extrapolates everywhere.
 *
 * create(kernel_id, epsilon): kernel_id (32 bits) is 0 gaussian exp(-(er)^2),
 * 1 multiquadric sqrt((er)^2 + 1), 2 inverse multiquadric
 * 1/sqrt((er)^2 + 1), 3 thin plate spline r^2 ln r, 4 linear r, e being the
 * shape parameter epsilon. Returns a new unfitted handle, or NULL with the
 * text "Unknown kernel id" for kernel_id >= 5 and then "epsilon must be
 * positive" for epsilon <= 0 (a NaN passes). destroy: as linear.
 *
 * fit(handle, x_ptr, x_len, y_ptr, y_len) copies the points (any order) and
 * solves the kernel system. Checks: handle; x_ptr NULL, or y_ptr NULL:
 * "pointer must not be null"; x_len != y_len: "x and y must have the same
 * length (<x_len> vs <y_len>)"; no points: "x and y cannot be empty"; a
 * NaN anywhere in x: "x values must not be NaN"; a repeated x: "x values
 * must be distinct"; a singular system: "Singular matrix near pivot <k>".
 * eval, eval_many: as stated at the top.
 *
 * weights(handle, out_ptr, out_len) copies the fitted weights, one per
 * centre, in the order in which fit received the x. Checks: handle; out_ptr NULL:
 * "out_ptr must be non-null"; not fitted: "Interpolator not fitted. Call
 * fit(x, y) first."; out_len not the number of weights: "weights and output
 * must have the same length (<count> vs <out_len>)".
 *
 * count(handle) returns the number of centres: 0 for NULL and before the
 * first fit. It has no status and neither sets nor clears the last-error
 * text.
 *
 * derivative: the sum over the centres c[i] of w[i] times the order-th
 * derivative of the kernel at d = x - c[i]. The gaussian has orders up to
 * 1024 (Hermite polynomials times the kernel) and refuses higher ones: "RBF
 * gaussian derivatives are available up to order 1024"; the linear kernel's first
 * derivative is sign(d), 0 at a centre, and every higher order 0; the
 * multiquadrics and the thin plate spline have orders 1 and 2 (the thin
 * plate spline's second derivative is -inf at a centre) and refuse higher
 * orders: "RBF derivatives of order 3 and above are available for the
 * gaussian and linear kernels only". On centres the fit found equally
 * spaced, the gaussian's derivatives of order 1 and above (derivative and
 * derivative_many alike) take the kernel's values from eval_many's
 * recurrence and agree with the sums above up to rounding. integrate: the sum of w[i] times
 * Phi(b - c[i]) - Phi(a - c[i]), Phi the kernel's antiderivative in closed
 * form: (sqrt(pi) / (2e)) erf(e d) for the gaussian (by erfc in the
 * tails), (d sqrt((ed)^2 + 1) + asinh(ed) / e) / 2, asinh(ed) / e,
 * d^3 (3 ln|d| - 1) / 9 and d |d| / 2 for the others.
 */
void* ondrivo_rbf_create(unsigned int kernel_id, double epsilon);
void ondrivo_rbf_destroy(void* handle);
int ondrivo_rbf_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_rbf_eval(void* handle, double x, double* out_value);
int ondrivo_rbf_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_rbf_derivative(void* handle, unsigned int order, double x, double* out_value);
int ondrivo_rbf_derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n,
                                double* out_ptr);
int ondrivo_rbf_integrate(void* handle, double a, double b, double* out_value);
int ondrivo_rbf_weights(void* handle, double* out_ptr, size_t out_len);
size_t ondrivo_rbf_count(void* handle);

#ifdef __cplusplus
}
#endif

#endif
