// The public header must compile as C++ too: the same uses as the C check.
#include "header_check.c"
