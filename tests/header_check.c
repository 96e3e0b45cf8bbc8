/* The public header must compile on its own as strict ISO C. */
#include "matlab/ondrivo.h"

#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
#include <stdbool.h>
#define HEADER_CHECK_TRUE true /* a C99 bool passes as the one-byte flag */
#else
#define HEADER_CHECK_TRUE 1
#endif

int header_check_uses_declarations(void) {
    char buffer[8];
    void* cheb = ondrivo_chebyshev_create(10, -1.0, 1.0, HEADER_CHECK_TRUE);
    void* spline = ondrivo_cubic_spline_create_bc(1, 0.5, 2, -1.0);
    ondrivo_chebyshev_destroy(cheb);
    ondrivo_cubic_spline_destroy(spline);
    return (int)ondrivo_last_error(buffer, sizeof buffer);
}
