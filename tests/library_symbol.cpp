// An exported function of the loaded libondrivo.so, by name.
#include <dlfcn.h>

#include "tests/library_symbol.hpp"

void* library_symbol(const char* name) {
    void* lib = dlopen(ONDRIVO_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return nullptr;
    void* symbol = dlsym(lib, name);
    dlclose(lib);
    return symbol;
}
