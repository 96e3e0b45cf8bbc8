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
    ondrivo_chebyshev_destroy(cheb);
    return (int)ondrivo_last_error(buffer, sizeof buffer);
}
