/*
 * A tour of the linear family through the C interface: fit unsorted data,
 * evaluate one point and a batch, and read the last-error text of a failure.
 */
#include <stdio.h>
#include <stdlib.h>

#include "matlab/ondrivo.h"

static void print_last_error(const char* what) {
    /* Called with no buffer, ondrivo_last_error writes nothing and returns the text's length plus
       one, so malloc(size) holds the text and its terminating NUL. */
    size_t size = ondrivo_last_error(NULL, 0);
    char* text = malloc(size);
    if (!text) return;
    ondrivo_last_error(text, size);
    printf("%s failed: %s\n", what, text);
    free(text);
}

int main(void) {
    const double x[] = {2.0, 0.0, 1.0, 3.0};
    const double y[] = {4.0, 0.0, 1.0, 9.0};
    const double queries[] = {-1.0, 0.25, 1.5, 2.5, 4.0};
    const double repeated[] = {0.0, 1.0, 0.0};
    double values[5];
    double value;
    size_t i;
    void* interp = ondrivo_linear_create();
    if (!interp) return 1;

    /* The handle is not fitted yet, so eval fails, value is left unwritten and the failure text is
       printed instead. */
    if (ondrivo_linear_eval(interp, 0.5, &value) != 0) print_last_error("eval before fit");

    /* The x values come out of order and the fit takes them anyway; x and y must have equal
       lengths with at least one point. */
    if (ondrivo_linear_fit(interp, x, 4, y, 4) != 0) {
        print_last_error("fit");
        return 1;
    }
    printf("fitted y = x^2 at x = 2, 0, 1, 3 (given unsorted)\n");
    if (ondrivo_linear_eval(interp, 0.5, &value) == 0) printf("value at 0.5: %g\n", value);

    if (ondrivo_linear_eval_many(interp, queries, 5, values) == 0) {
        printf("batch (end values hold outside [0, 3]):\n");
        for (i = 0; i < 5; ++i) printf("  f(%5.2f) = %g\n", queries[i], values[i]);
    }

    /* x holds 0.0 twice, so this fit is refused, and the eval after it still reads the earlier
       fit. */
    if (ondrivo_linear_fit(interp, repeated, 3, y, 3) != 0) print_last_error("fit with a repeated x");
    if (ondrivo_linear_eval(interp, 0.5, &value) == 0) printf("the earlier fit stays in force: f(0.5) = %g\n", value);

    ondrivo_linear_destroy(interp);
    return 0;
}
