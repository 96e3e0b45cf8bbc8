// The C library's exported functions by name, as a loader finds them (the
// library is already loaded: the test program links it). Null when missing.
#pragma once

void* library_symbol(const char* name);
