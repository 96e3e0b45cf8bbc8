/*
 * The calls of ondrivo_example.m, in the same order, from C: the cubic
 * spline and RBF families through create, fit, eval_many, last_error and
 * destroy. The tests build and run it, and check that it prints what the
 * MATLAB script says it prints and that both make the same calls with the
 * same number of arguments, so that the script cannot drift from ondrivo.h.
 */
#include <stdio.h>
#include <stdlib.h>

#include "ondrivo.h"

int main(void) {
    const double x[] = {0.0, 1.0, 2.0, 3.0, 4.0};
    const double y[] = {0.0, 1.0, 8.0, 27.0, 64.0};
    const double reversed_x[] = {4.0, 3.0, 2.0, 1.0, 0.0};
    const double queries[] = {0.5, 1.5, 2.5};
    double values[3];
    size_t needed, i;
    char* text;
    int status;
    void* spline;
    void* refused;
    void* rbf;

    /* Cubic spline through y = x^3; not-a-knot ends reproduce the cubic. */
    spline = ondrivo_cubic_spline_create();
    status = ondrivo_cubic_spline_fit(spline, x, 5, y, 5);
    printf("cubic_spline fit: status %d\n", status);
    status = ondrivo_cubic_spline_eval_many(spline, queries, 3, values);
    printf("cubic_spline eval_many: status %d\n", status);
    for (i = 0; i < 3; ++i) printf("  f(%g) = %.10g\n", queries[i], values[i]);

    /* A refused fit: x must increase. Ask for the size, then the text. */
    status = ondrivo_cubic_spline_fit(spline, reversed_x, 5, y, 5);
    needed = ondrivo_last_error(NULL, 0);
    text = malloc(needed);
    if (!text) return 1;
    ondrivo_last_error(text, needed);
    printf("cubic_spline fit of decreasing x: status %d, %s\n", status, text);
    free(text);
    ondrivo_cubic_spline_destroy(spline);

    /* RBF: a kernel number that does not exist gives no handle. */
    refused = ondrivo_rbf_create(7, 1.0);
    needed = ondrivo_rbf_last_error(NULL, 0);
    text = malloc(needed);
    if (!text) return 1;
    ondrivo_rbf_last_error(text, needed);
    printf("rbf create with kernel 7: null %d, %s\n", refused == NULL, text);
    free(text);

    /* The gaussian kernel (0) with epsilon 1.5. */
    rbf = ondrivo_rbf_create(0, 1.5);
    status = ondrivo_rbf_fit(rbf, x, 5, y, 5);
    printf("rbf fit: status %d\n", status);
    status = ondrivo_rbf_eval_many(rbf, queries, 3, values);
    printf("rbf eval_many: status %d\n", status);
    for (i = 0; i < 3; ++i) printf("  f(%g) = %.10g\n", queries[i], values[i]);
    ondrivo_rbf_destroy(rbf);
    return 0;
}
