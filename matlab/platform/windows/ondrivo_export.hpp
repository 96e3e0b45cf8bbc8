// Exported from ondrivo.dll: only what is marked dllexport is in its export
// table (with one marked, the linker exports nothing else).
#pragma once

#define ONDRIVO_EXPORT extern "C" __declspec(dllexport)

// Another name for the function `target` of this unit: the same address.
// GCC for Windows finds the target nothrow and wants the alias to say so.
#define ONDRIVO_ALIAS_OF(target) __attribute__((alias(target), nothrow))
