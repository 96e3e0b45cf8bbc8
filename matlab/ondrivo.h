/*
 * ondrivo: one-dimensional interpolation on doubles, the C interface.
 *
 * Every interpolator is reached through an opaque handle that the caller
 * owns from create to destroy. Arrays are owned by the caller: input arrays
 * are read during the call only, output arrays are written only when the call
 * succeeds (one exception: a Chebyshev batch, below). Functions returning
 * int return 0 on success and -1 on failure; after a failure, the calling
 * thread's last-error text says why, and any successful call (and every
 * create) clears it. The text is per thread.
 */
#ifndef ONDRIVO_H
#define ONDRIVO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Copies the calling thread's last-error text into buffer (at most
 * buffer_len - 1 bytes and a terminating zero; nothing when buffer is null or
 * buffer_len is 0) and returns the size that holds the whole text with its
 * zero. A result greater than buffer_len means the copy was cut short. Never
 * fails and never changes the text. The nine family names below are the same
 * function.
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

/*
 * Piecewise linear interpolation; the end values hold outside the data.
 * fit copies x and y (any order; sorted by x when needed, x distinct).
 */
void* ondrivo_linear_create(void);
void ondrivo_linear_destroy(void* handle);
int ondrivo_linear_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_linear_eval(void* handle, double x, double* out_value);
int ondrivo_linear_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Piecewise quadratic interpolation through overlapping triplets of points;
 * extrapolates with the first or last triplet's parabola. fit copies x and
 * y: at least 3 points, x strictly increasing.
 */
void* ondrivo_quadratic_create(void);
void ondrivo_quadratic_destroy(void* handle);
int ondrivo_quadratic_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_quadratic_eval(void* handle, double x, double* out_value);
int ondrivo_quadratic_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Cubic spline with not-a-knot end conditions; extrapolates with the end
 * pieces. fit copies x and y: at least 2 points, x strictly increasing.
 */
void* ondrivo_cubic_spline_create(void);
void ondrivo_cubic_spline_destroy(void* handle);
int ondrivo_cubic_spline_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_cubic_spline_eval(void* handle, double x, double* out_value);
int ondrivo_cubic_spline_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Hermite interpolation: the one polynomial of degree at most 2n - 1 through
 * n values and first derivatives; it extrapolates outside the data. fit
 * copies x, y and dy (any order; repeated x give non-finite values).
 */
void* ondrivo_hermite_create(void);
void ondrivo_hermite_destroy(void* handle);
int ondrivo_hermite_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len,
                        const double* dy_ptr, size_t dy_len);
int ondrivo_hermite_eval(void* handle, double x, double* out_value);
int ondrivo_hermite_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Barycentric Lagrange interpolation: the one polynomial of degree at most
 * n - 1 through n points; it extrapolates outside the data. fit copies x and
 * y (any order; repeated x give non-finite values). update_y copies new
 * ordinates for the same nodes; add_point appends a node not already there.
 */
void* ondrivo_lagrange_create(void);
void ondrivo_lagrange_destroy(void* handle);
int ondrivo_lagrange_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_lagrange_eval(void* handle, double x, double* out_value);
int ondrivo_lagrange_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_lagrange_update_y(void* handle, const double* y_ptr, size_t y_len);
int ondrivo_lagrange_add_point(void* handle, double x_new, double y_new);

/*
 * Newton divided-difference interpolation: the one polynomial of degree at
 * most n - 1 through n points; it extrapolates outside the data. fit copies
 * x and y (any order; repeated x give non-finite values).
 */
void* ondrivo_newton_create(void);
void ondrivo_newton_destroy(void* handle);
int ondrivo_newton_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_newton_eval(void* handle, double x, double* out_value);
int ondrivo_newton_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Chebyshev interpolation on [x_min, x_max] through the n_points Chebyshev
 * nodes of the first kind, in descending order. create returns null (with
 * the last-error text) for n_points 0, for x_min >= x_max and when memory
 * runs out. use_clenshaw is a one-byte boolean: nonzero sums the series by
 * Clenshaw's recurrence, 0 term by term. fit takes one ordinate per node,
 * y_len = n_points, read during the call only. eval checks out_value before
 * the handle. eval_many hands every batch, the empty one included, to the
 * interpolator. A query outside the interval fails; eval_many then keeps
 * the values it wrote before stopping: with the Clenshaw method those of the
 * blocks (of 32, then 16, 8, 4 and single queries) before the one holding
 * the query, with the direct method those of the queries before it. This is
 * the one failure that leaves output behind.
 */
void* ondrivo_chebyshev_create(size_t n_points, double x_min, double x_max, unsigned char use_clenshaw);
void ondrivo_chebyshev_destroy(void* handle);
int ondrivo_chebyshev_fit(void* handle, const double* y_ptr, size_t y_len);
int ondrivo_chebyshev_eval(void* handle, double x, double* out_value);
int ondrivo_chebyshev_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Least-squares polynomial of a fixed degree (any degree; the fit needs at
 * least degree + 1 points), extrapolated everywhere. fit copies x and y
 * (any order, repeated x allowed); the lengths are compared by the fit
 * itself, whose messages give both counts.
 */
void* ondrivo_least_squares_create(size_t degree);
void ondrivo_least_squares_destroy(void* handle);
int ondrivo_least_squares_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_least_squares_eval(void* handle, double x, double* out_value);
int ondrivo_least_squares_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);

/*
 * Radial basis function interpolation, one centre at each abscissa.
 * kernel_id (a 32-bit unsigned number): 0 gaussian, 1 multiquadric,
 * 2 inverse_multiquadric, 3 thin_plate_spline, 4 linear; create returns null
 * for another number or for epsilon <= 0. fit copies x and y (any order, x
 * distinct; the lengths are compared by the fit itself). weights copies the
 * count() weights, in the order of the fitted x, into out_ptr, whose length
 * out_len must equal that count. count returns 0 for a null handle and
 * before the first fit; it neither sets nor clears the last-error text.
 */
void* ondrivo_rbf_create(unsigned int kernel_id, double epsilon);
void ondrivo_rbf_destroy(void* handle);
int ondrivo_rbf_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len);
int ondrivo_rbf_eval(void* handle, double x, double* out_value);
int ondrivo_rbf_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr);
int ondrivo_rbf_weights(void* handle, double* out_ptr, size_t out_len);
size_t ondrivo_rbf_count(void* handle);

#ifdef __cplusplus
}
#endif

#endif
