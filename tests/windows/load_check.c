/*
 * Loads ondrivo.dll into a plain C process with LoadLibrary, links nothing
 * of it, and runs create, fit, eval_many, last_error and destroy through the
 * header's declarations. A native thread's first calls run with every
 * allocation of the DLL failing, and FreeLibrary leaves the DLL loaded (it
 * pins itself, so that its threads' texts are released by its own code).
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "matlab/ondrivo.h"
#include "tests/alloc_failure.h"

/* Through void (*)(void), the function pointer type that converts to any. */
#define LOOKUP(var, name)                                                       \
    do {                                                                        \
        var = (__typeof__(var))(void (*)(void))GetProcAddress(lib, #name);      \
        if (!var) {                                                             \
            fprintf(stderr, "missing symbol %s\n", #name);                      \
            return 1;                                                           \
        }                                                                       \
    } while (0)

static void* (*create)(void);
static void (*destroy)(void*);
static int (*fit)(void*, const double*, size_t, const double*, size_t);
static int (*eval_fn)(void*, double, double*);
static int (*eval_many)(void*, const double*, size_t, double*);
static size_t (*last_error)(char*, size_t);

static int text_is(const char* expected) {
    char text[64];
    last_error(text, sizeof text);
    return strcmp(text, expected) == 0;
}

/* A new thread's first calls, with every allocation of the DLL failing: its
 * last-error store must need no heap, and a failed allocation must come back
 * as a status, the first exception the DLL raises on this thread included. */
static DWORD WINAPI first_calls_without_heap(void* result) {
    static const double x[] = {0.0, 1.0};
    void* handle = create();
    double out = 0.0;
    int ok = handle != NULL;
    alloc_fail_all();
    ok = ok && eval_fn(NULL, 0.5, &out) == -1 && text_is("linear handle is null");
    ok = ok && fit(handle, x, 2, x, 2) == -1 && text_is("out of memory");
    ok = ok && eval_fn(handle, 0.5, &out) == -1 && text_is("Interpolator not fitted. Call fit(x, y) first.");
    alloc_disarm();
    ok = ok && fit(handle, x, 2, x, 2) == 0 && text_is("");
    destroy(handle);
    *(int*)result = ok;
    return 0;
}

int main(int argc, char** argv) {
    HMODULE lib;
    void* handle;
    static const double x[] = {2.0, 0.0, 1.0};
    static const double y[] = {4.0, 0.0, 1.0};
    static const double q[] = {-1.0, 0.5, 1.5, 3.0};
    static const double expected[] = {0.0, 0.5, 2.5, 4.0};
    double out[4];
    size_t i;
    char text[64];

    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    lib = LoadLibraryA(argv[1]);
    if (!lib) {
        fprintf(stderr, "LoadLibrary: error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    LOOKUP(create, ondrivo_linear_create);
    LOOKUP(destroy, ondrivo_linear_destroy);
    LOOKUP(fit, ondrivo_linear_fit);
    LOOKUP(eval_many, ondrivo_linear_eval_many);
    LOOKUP(last_error, ondrivo_linear_last_error);
    LOOKUP(eval_fn, ondrivo_linear_eval);

    handle = create();
    if (!handle) return 1;
    if (eval_many(handle, q, 4, out) != -1) return 1;
    if (last_error(NULL, 0) != 47) return 1;
    if (!text_is("Interpolator not fitted. Call fit(x, y) first.")) return 1;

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
        int ok = 0;
        HANDLE thread = CreateThread(NULL, 0, first_calls_without_heap, &ok, 0, NULL);
        if (!thread) return 1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        if (!ok) {
            fprintf(stderr, "a thread's first calls failed without the heap\n");
            return 1;
        }
    }
    if (!FreeLibrary(lib)) return 1;
    if (GetModuleHandleA("ondrivo.dll") != lib) {
        fprintf(stderr, "FreeLibrary unloaded ondrivo.dll: it must stay loaded\n");
        return 1;
    }
    printf("ondrivo.dll loaded and used by a plain C process\n");
    return 0;
}
