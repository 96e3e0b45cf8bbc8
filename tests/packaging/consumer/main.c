/* Uses the installed header and library: two families, one success each and
 * one failure with its text. Exits 0 when everything is as expected. */
#include <ondrivo.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    const double x[] = {2.0, 0.0, 1.0};
    const double y[] = {4.0, 0.0, 1.0};
    const double queries[] = {0.5, 1.5};
    double values[2];
    double value = 0.0;
    char text[64];
    int ok;
    void* linear = ondrivo_linear_create();
    void* cheb = ondrivo_chebyshev_create(3, -1.0, 1.0, 1);

    ok = linear != NULL && cheb != NULL;
    ok = ok && ondrivo_linear_fit(linear, x, 3, y, 3) == 0;
    ok = ok && ondrivo_linear_eval_many(linear, queries, 2, values) == 0;
    ok = ok && values[0] == 0.5 && values[1] == 2.5;
    ok = ok && ondrivo_chebyshev_fit(cheb, y, 3) == 0;
    ok = ok && ondrivo_chebyshev_eval(cheb, 2.0, &value) == -1;
    ondrivo_last_error(text, sizeof text);
    ok = ok && strcmp(text, "x value 2.0000 is outside interpolation range [-1.0000, 1.0000]") == 0;
    ondrivo_chebyshev_destroy(cheb);
    ondrivo_linear_destroy(linear);
    printf("installed ondrivo: %s\n", ok ? "works" : "FAILED");
    return ok ? 0 : 1;
}
