/*
 * Allocation failure injected into a Python interpreter. Built together with
 * tests/alloc_failure.c into a shared library that is preloaded
 * (LD_PRELOAD) into an interpreter started with PYTHONMALLOC=malloc, so that
 * every allocation of the process, the interpreter's objects and the
 * module's C++ arrays alike, goes through the replacement malloc.
 *
 * Python reaches these functions through ctypes.PyDLL, which holds the GIL
 * and raises the exception a call leaves set.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tests/alloc_failure.h"

static int injected;

/* Calls callable() with the k-th allocation of this thread failing, and
 * only during that call. Appends the result to `results`; a raised
 * exception is left set for ctypes to raise. Returns (and keeps for
 * alloc_injected) whether an allocation was made to fail. */
__attribute__((visibility("default"))) int alloc_fail_call(long k, PyObject* callable, PyObject* results) {
    PyObject* result;
    alloc_fail_at(k);
    result = PyObject_CallNoArgs(callable);
    injected = alloc_disarm();
    if (result == NULL) return injected;
    if (PyList_Append(results, result) < 0) injected = -1;
    Py_DECREF(result);
    return injected;
}

/* Whether the last alloc_fail_call made an allocation fail. */
__attribute__((visibility("default"))) int alloc_injected(void) { return injected; }
