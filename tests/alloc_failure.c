/* The malloc family of the process, with failures injected on demand; the
 * real work is glibc's own allocator under its internal names. */
#include "alloc_failure.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* ptr, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* ptr);

/* -1: off; -2: fail everything; k >= 0: allocations left before the failing one. */
static __thread long countdown = -1;
static __thread int failed;

void alloc_fail_at(long k) {
    failed = 0;
    countdown = k;
}

void alloc_fail_all(void) {
    failed = 0;
    countdown = -2;
}

int alloc_disarm(void) {
    countdown = -1;
    return failed;
}

static int fail_now(void) {
    if (countdown == -1) return 0;
    if (countdown == -2 || countdown == 0) {
        if (countdown == 0) countdown = -1;
        failed = 1;
        errno = ENOMEM;
        return 1;
    }
    --countdown;
    return 0;
}

/* Seen by every library of the process, whatever the default visibility. */
#define EXPORTED __attribute__((visibility("default")))

EXPORTED void* malloc(size_t size) { return fail_now() ? NULL : __libc_malloc(size); }
EXPORTED void* calloc(size_t count, size_t size) { return fail_now() ? NULL : __libc_calloc(count, size); }
EXPORTED void* realloc(void* ptr, size_t size) { return fail_now() ? NULL : __libc_realloc(ptr, size); }
EXPORTED void free(void* ptr) { __libc_free(ptr); }
EXPORTED void* memalign(size_t alignment, size_t size) { return fail_now() ? NULL : __libc_memalign(alignment, size); }
EXPORTED void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
EXPORTED int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
