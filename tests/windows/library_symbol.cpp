// An exported function of the loaded ondrivo.dll, by name.
#include <windows.h>

#include "tests/library_symbol.hpp"

void* library_symbol(const char* name) {
    HMODULE dll = GetModuleHandleA("ondrivo.dll");
    return dll ? reinterpret_cast<void*>(GetProcAddress(dll, name)) : nullptr;
}
