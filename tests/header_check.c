/* The public header must compile on its own as strict ISO C. */
#include "matlab/ondrivo.h"

int header_check_uses_declarations(void) {
    char buffer[8];
    return (int)ondrivo_last_error(buffer, sizeof buffer);
}
