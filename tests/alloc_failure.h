/*
 * Allocation failure on demand, for the tests of what the library does when
 * the heap is exhausted. A program that links alloc_failure.c replaces the
 * process's malloc family; every library in the process, libondrivo.so
 * included, allocates through it. On Windows, windows/alloc_failure.c
 * redirects ondrivo.dll's imports of the C runtime's allocator instead.
 * Injection is per thread.
 */
#ifndef ONDRIVO_TESTS_ALLOC_FAILURE_H
#define ONDRIVO_TESTS_ALLOC_FAILURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The k-th allocation (counting from 0) of the calling thread from now on
 * fails; the others succeed. */
void alloc_fail_at(long k);
/* Every allocation of the calling thread fails from now on. */
void alloc_fail_all(void);
/* Ends the injection; nonzero when an allocation was made to fail. */
int alloc_disarm(void);

#ifdef __cplusplus
}
#endif

#endif
