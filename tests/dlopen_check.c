#define _GNU_SOURCE
/*
 * Loads libondrivo.so into a plain C process with dlopen(RTLD_NOW), links
 * nothing of it, and runs create, fit, eval_many, last_error and destroy
 * through the header's declarations.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "matlab/ondrivo.h"
#include "tests/alloc_failure.h"

#define LOOKUP(var, name)                                       \
    do {                                                        \
        *(void**)(&var) = dlsym(lib, #name);                    \
        if (!var) {                                             \
            fprintf(stderr, "missing symbol %s\n", #name);      \
            return 1;                                           \
        }                                                       \
    } while (0)

static int (*eval_fn)(void*, double, double*);
static size_t (*last_error_fn)(char*, size_t);

/* A new thread's first calls, with every allocation failing: the library's
 * thread-local storage and its last-error store must come into being
 * without the heap. */
static void* first_calls_without_heap(void* result) {
    char text[64];
    double out = 0.0;
    int rc;
    alloc_fail_all();
    rc = eval_fn(NULL, 0.5, &out);
    last_error_fn(text, sizeof text);
    alloc_disarm();
    *(int*)result = rc == -1 && strcmp(text, "linear handle is null") == 0;
    return NULL;
}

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
    LOOKUP(eval_fn, ondrivo_linear_eval);
    last_error_fn = last_error;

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
    {
        pthread_t thread;
        int ok = 0;
        if (pthread_create(&thread, NULL, first_calls_without_heap, &ok) != 0) return 1;
        pthread_join(thread, NULL);
        if (!ok) {
            fprintf(stderr, "a thread's first call failed without the heap\n");
            return 1;
        }
    }
    dlclose(lib);
    printf("libondrivo.so loaded and used without Python\n");
    return 0;
}
