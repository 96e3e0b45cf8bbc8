#define _GNU_SOURCE
/*
 * Loads libondrivo.so into a plain C process with dlopen(RTLD_NOW), links
 * nothing of it, and runs create, fit, eval_many, last_error and destroy
 * through the header's declarations.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "matlab/ondrivo.h"

#define LOOKUP(var, name)                                       \
    do {                                                        \
        *(void**)(&var) = dlsym(lib, #name);                    \
        if (!var) {                                             \
            fprintf(stderr, "missing symbol %s\n", #name);      \
            return 1;                                           \
        }                                                       \
    } while (0)

int main(int argc, char** argv) {
    void* lib;
    void* handle;
    char text[64];
    static const double x[] = {2.0, 0.0, 1.0};
    static const double y[] = {4.0, 0.0, 1.0};
    static const double q[] = {-1.0, 0.5, 1.5, 3.0};
    static const double expected[] = {0.0, 0.5, 2.5, 4.0};
    double out[4];
    size_t i;
    int (*is_loaded)(void);
    void* (*create)(void);
    void (*destroy)(void*);
    int (*fit)(void*, const double*, size_t, const double*, size_t);
    int (*eval_many)(void*, const double*, size_t, double*);
    size_t (*last_error)(char*, size_t);

    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    /* The process has no Python: the library must not need one. */
    *(void**)(&is_loaded) = dlsym(RTLD_DEFAULT, "Py_IsInitialized");
    if (is_loaded) {
        fprintf(stderr, "this check must run without Python in the process\n");
        return 1;
    }
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    LOOKUP(create, ondrivo_linear_create);
    LOOKUP(destroy, ondrivo_linear_destroy);
    LOOKUP(fit, ondrivo_linear_fit);
    LOOKUP(eval_many, ondrivo_linear_eval_many);
    LOOKUP(last_error, ondrivo_linear_last_error);

    handle = create();
    if (!handle) return 1;
    if (eval_many(handle, q, 4, out) != -1) return 1;
    if (last_error(NULL, 0) != 47) return 1;
    last_error(text, sizeof text);
    if (strcmp(text, "Interpolator not fitted. Call fit(x, y) first.") != 0) return 1;

    if (fit(handle, x, 3, y, 3) != 0) return 1;
    if (eval_many(handle, q, 4, out) != 0) return 1;
    for (i = 0; i < 4; ++i) {
        if (out[i] != expected[i]) {
            fprintf(stderr, "out[%u] = %.17g, expected %.17g\n", (unsigned)i, out[i], expected[i]);
            return 1;
        }
    }
    if (last_error(text, sizeof text) != 1 || text[0] != '\0') return 1;
    destroy(handle);
    dlclose(lib);
    printf("libondrivo.so loaded and used without Python\n");
    return 0;
}
