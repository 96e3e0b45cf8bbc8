/*
 * A tour of the C interface over three families: linear (unsorted data, a
 * batch, the end values held outside the data), Chebyshev (the caller
 * samples its function at the interpolator's own nodes) and least squares
 * (a line through noisy points); and how a failure reads.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "ondrivo.h"

/* Prints the calling thread's last-error text: ask for its size, then copy. */
static void print_last_error(const char* what) {
    /* A null buffer makes ondrivo_last_error write nothing and return the size the text needs, its
       NUL included. */
    size_t size = ondrivo_last_error(NULL, 0);
    char* text = malloc(size);
    if (!text) return;
    ondrivo_last_error(text, size);
    printf("  %s failed: %s\n", what, text);
    free(text);
}

static void print_values(const char* name, const double* queries, const double* values, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) printf("  %s(%5.2f) = %.10g\n", name, queries[i], values[i]);
}

static int linear(void) {
    const double x[] = {2.0, 0.0, 1.0, 3.0};
    const double y[] = {4.0, 0.0, 1.0, 9.0};
    const double queries[] = {-1.0, 0.25, 1.5, 2.5, 4.0};
    /* 0.0 appears twice, so the refit below fails and the fit of x stays in force. */
    const double repeated[] = {0.0, 1.0, 0.0, 2.0};
    double values[5];
    double value;
    void* interp = ondrivo_linear_create();
    if (!interp) return 1;

    printf("linear: y = x^2 at x = 2, 0, 1, 3 (given unsorted)\n");
    if (ondrivo_linear_eval(interp, 0.5, &value) != 0) print_last_error("eval before fit");
    if (ondrivo_linear_fit(interp, x, 4, y, 4) != 0) {
        print_last_error("fit");
        /* The handle is destroyed before each early return, so a failed fit does not leak it. */
        ondrivo_linear_destroy(interp);
        return 1;
    }
    if (ondrivo_linear_eval_many(interp, queries, 5, values) == 0) print_values("f", queries, values, 5);
    if (ondrivo_linear_fit(interp, repeated, 4, y, 4) != 0) print_last_error("fit with a repeated x");
    if (ondrivo_linear_eval(interp, 0.5, &value) == 0) printf("  the earlier fit stays in force: f(0.5) = %g\n", value);
    ondrivo_linear_destroy(interp);
    return 0;
}

static int chebyshev(void) {
    /* An enum constant, unlike a const variable in C, can size the array y. */
    enum { n = 12 };
    const double pi = 3.14159265358979323846;
    const double x_min = 0.0, x_max = 2.0;
    const double queries[] = {0.1, 0.7, 1.9};
    double y[n], values[3];
    double value;
    size_t j;
    void* interp = ondrivo_chebyshev_create(n, x_min, x_max, 1);
    if (!interp) {
        print_last_error("create");
        return 1;
    }

    /* The nodes, in the interpolator's order (descending), and exp there. */
    for (j = 0; j < n; ++j) {
        /* Node j is the centre plus the half-width times cos((2j + 1)π / 24): j = 0 gives about 1
           + 0.9914 = 1.9914 and j = 11 about 0.0086, so the nodes fall from x_max towards x_min,
           the order the fit expects y in. */
        double node = (x_min + x_max) / 2 + (x_max - x_min) / 2 * cos((2.0 * (double)j + 1) * pi / (2.0 * n));
        y[j] = exp(node);
    }
    printf("chebyshev: exp on [0, 2] from its values at 12 Chebyshev nodes\n");
    /* The || stops at a failed fit, so eval_many runs only on a fitted core; one message covers
       both calls, and the last-error text tells which one failed. */
    if (ondrivo_chebyshev_fit(interp, y, n) != 0 || ondrivo_chebyshev_eval_many(interp, queries, 3, values) != 0) {
        print_last_error("fit or eval_many");
        ondrivo_chebyshev_destroy(interp);
        return 1;
    }
    print_values("p", queries, values, 3);
    printf("  largest error at these points: %.1e\n",
           fmax(fabs(values[0] - exp(0.1)), fmax(fabs(values[1] - exp(0.7)), fabs(values[2] - exp(1.9)))));
    /* 2.5 lies outside [x_min, x_max], so this eval is refused and value is not written. */
    if (ondrivo_chebyshev_eval(interp, 2.5, &value) != 0) print_last_error("eval outside [0, 2]");
    ondrivo_chebyshev_destroy(interp);
    return 0;
}

static int least_squares(void) {
    const double x[] = {0.0, 1.0, 2.0, 3.0, 4.0};
    const double y[] = {1.1, 2.9, 5.2, 6.8, 9.1};
    const double queries[] = {0.0, 1.0};
    double values[2];
    void* line = ondrivo_least_squares_create(1);
    if (!line) return 1;

    printf("least_squares: a line through 5 noisy points of y = 2x + 1\n");
    /* The lengths differ; this family leaves the comparison to its core, so the printed text comes
       from the core. */
    if (ondrivo_least_squares_fit(line, x, 5, y, 4) != 0) print_last_error("fit with 5 x and 4 y");
    if (ondrivo_least_squares_fit(line, x, 5, y, 5) != 0 || ondrivo_least_squares_eval_many(line, queries, 2, values) != 0) {
        print_last_error("fit or eval_many");
        ondrivo_least_squares_destroy(line);
        return 1;
    }
    /* For a degree-1 fit the value at 0 is the intercept, and the rise from 0 to 1 is the slope. */
    printf("  intercept %.4f, slope %.4f\n", values[0], values[1] - values[0]);
    ondrivo_least_squares_destroy(line);
    return 0;
}

int main(void) {
    /* The || stops at the first family that returns 1, and the program then exits with 1, else
       with 0. */
    return linear() || chebyshev() || least_squares();
}
