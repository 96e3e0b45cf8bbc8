// The public header must compile as C++ too: the same uses as the C check.
#include "tests/header_check.c"
