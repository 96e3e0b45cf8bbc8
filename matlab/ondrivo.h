/*
 * ondrivo: one-dimensional interpolation on doubles, the C interface.
 *
 * Every interpolator is reached through an opaque handle that the caller
 * owns from create to destroy. Arrays are owned by the caller: input arrays
 * are read during the call only, output arrays are written only when the call
 * succeeds. Functions returning int return 0 on success and -1 on failure;
 * after a failure, the calling thread's last-error text says why, and any
 * successful call (and every create) clears it. The text is per thread.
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

#ifdef __cplusplus
}
#endif

#endif
