/* Allocation failure on demand in ondrivo.dll: the DLL's imports of the C
 * runtime's malloc, calloc and realloc are redirected, in its import address
 * table, to versions that fail on demand and otherwise call the runtime's
 * own. Only the DLL's allocations are affected (its C++ runtime is linked
 * into it, so operator new and the exception machinery are among them); the
 * test program allocates as usual. The table is patched at the first
 * injection, when the DLL is already loaded. */
#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/alloc_failure.h"

static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);

/* -1: off; -2: fail everything; k >= 0: allocations left before the failing one. */
static __thread long countdown = -1;
static __thread int failed;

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

static void* failing_malloc(size_t size) { return fail_now() ? NULL : real_malloc(size); }
static void* failing_calloc(size_t count, size_t size) { return fail_now() ? NULL : real_calloc(count, size); }
static void* failing_realloc(void* ptr, size_t size) { return fail_now() ? NULL : real_realloc(ptr, size); }

/* Puts `replacement` into an entry of the import address table; gives the
 * function that was there. */
static ULONG_PTR replace(ULONG_PTR* entry, ULONG_PTR replacement) {
    DWORD protection;
    ULONG_PTR original;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) abort();
    original = *entry;
    *entry = replacement;
    VirtualProtect(entry, sizeof *entry, protection, &protection);
    return original;
}

static BOOL CALLBACK patch_imports(PINIT_ONCE once, PVOID parameter, PVOID* context) {
    HMODULE dll = GetModuleHandleA("ondrivo.dll");
    unsigned char* base = (unsigned char*)dll;
    const IMAGE_NT_HEADERS* nt;
    const IMAGE_IMPORT_DESCRIPTOR* import;
    int patched = 0;
    (void)once;
    (void)parameter;
    (void)context;
    if (!dll) {
        fprintf(stderr, "alloc_failure: ondrivo.dll is not loaded\n");
        abort();
    }
    nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    import = (const IMAGE_IMPORT_DESCRIPTOR*)(base +
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (; import->Name; ++import) {
        const IMAGE_THUNK_DATA* name = (const IMAGE_THUNK_DATA*)(base + import->OriginalFirstThunk);
        IMAGE_THUNK_DATA* address = (IMAGE_THUNK_DATA*)(base + import->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++address) {
            const char* symbol;
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            symbol = (const char*)((const IMAGE_IMPORT_BY_NAME*)(base + name->u1.AddressOfData))->Name;
            if (strcmp(symbol, "malloc") == 0) {
                real_malloc = (void* (*)(size_t))replace(&address->u1.Function, (ULONG_PTR)failing_malloc);
            } else if (strcmp(symbol, "calloc") == 0) {
                real_calloc = (void* (*)(size_t, size_t))replace(&address->u1.Function, (ULONG_PTR)failing_calloc);
            } else if (strcmp(symbol, "realloc") == 0) {
                real_realloc = (void* (*)(void*, size_t))replace(&address->u1.Function, (ULONG_PTR)failing_realloc);
            } else {
                continue;
            }
            ++patched;
        }
    }
    if (patched != 3) {
        fprintf(stderr, "alloc_failure: %d of malloc, calloc and realloc found in ondrivo.dll's imports\n", patched);
        abort();
    }
    return TRUE;
}

static void arm(long k) {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(&once, patch_imports, NULL, NULL);
    failed = 0;
    countdown = k;
}

void alloc_fail_at(long k) { arm(k); }

void alloc_fail_all(void) { arm(-2); }

int alloc_disarm(void) {
    countdown = -1;
    return failed;
}
