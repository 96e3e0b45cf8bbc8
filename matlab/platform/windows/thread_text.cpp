// The last-error store of ondrivo.dll, and its loading.
//
// GCC's thread_local on Windows is emulated: a thread's first use allocates,
// and aborts when that fails. The store uses two slots of the system's
// thread-local storage instead, taken once when the DLL is loaded; a thread
// reads and sets them without allocating, so its first call cannot fail.
// The owned string is released when its thread ends (DLL_THREAD_DETACH). The
// slots are per thread rather than per fiber, so a host that switches fibers
// on a thread still sees that thread's one text.
//
// Slots past the first 64 (a process that has used those up) live in an
// array that the system makes at a thread's first write to one; the slots
// are written when a thread starts, so that this happens before its calls.
//
// The DLL pins itself when it is loaded: FreeLibrary never unmaps it, so the
// slots stay valid and every thread's string is released by this code.
//
// The C++ runtime linked into the DLL keeps each thread's exception state in
// emulated thread-local storage: made at the thread's first throw, and an
// abort when that allocation fails. A failed allocation in a call is such a
// throw, so the state is made before any call can meet an exhausted heap:
// for the loading thread when the DLL is loaded, and for every later thread
// when it starts. Threads that were running before the DLL was loaded,
// other than the loading one, make theirs at their first throw. (The runtime
// is GCC's of the win32 thread model: its once-flags, mutexes and keys are
// the system's and allocate nothing; the posix model's winpthreads makes its
// mutexes on the heap at first use, and fails with the heap exhausted.)
#include <windows.h>

#include <cxxabi.h>

#include <new>

#include "matlab/thread_text.hpp"

namespace ondrivo::c_text {
namespace {

DWORD fixed_slot = TLS_OUT_OF_INDEXES;
DWORD owned_slot = TLS_OUT_OF_INDEXES;

// Stored in the fixed slot while the owned text is in effect; an empty slot
// (a thread that has set nothing) reads as "".
const char owned_in_effect = '\0';

bool load() noexcept {
    fixed_slot = TlsAlloc();
    owned_slot = TlsAlloc();
    HMODULE self = nullptr;
    if (fixed_slot != TLS_OUT_OF_INDEXES && owned_slot != TLS_OUT_OF_INDEXES &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&owned_in_effect), &self)) {
        return true;
    }
    if (fixed_slot != TLS_OUT_OF_INDEXES) TlsFree(fixed_slot);
    if (owned_slot != TLS_OUT_OF_INDEXES) TlsFree(owned_slot);
    return false;
}

// What a thread needs before its first call: its slots written once, and
// its exception state.
void prepare_thread() noexcept {
    TlsSetValue(fixed_slot, nullptr);
    TlsSetValue(owned_slot, nullptr);
    void* volatile state = abi::__cxa_get_globals();
    static_cast<void>(state);
}

void release_thread_text() noexcept { delete static_cast<std::string*>(TlsGetValue(owned_slot)); }

}  // namespace

const char* fixed_text() noexcept {
    const auto* text = static_cast<const char*>(TlsGetValue(fixed_slot));
    if (!text) return "";
    return text == &owned_in_effect ? nullptr : text;
}

void set_fixed_text(const char* text) noexcept {
    TlsSetValue(fixed_slot, const_cast<char*>(text ? text : &owned_in_effect));
}

std::string* owned_text() noexcept {
    if (auto* text = static_cast<std::string*>(TlsGetValue(owned_slot))) return text;
    auto* text = new (std::nothrow) std::string();
    if (!text) return nullptr;
    if (!TlsSetValue(owned_slot, text)) {
        delete text;
        return nullptr;
    }
    return text;
}

}  // namespace ondrivo::c_text

// A load fails, with nothing left behind, when the slots cannot be had.
// Threads that end release their owned text; at process exit nothing is
// released (the heap goes with the process).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            if (!ondrivo::c_text::load()) return FALSE;
            ondrivo::c_text::prepare_thread();
            return TRUE;
        case DLL_THREAD_ATTACH:
            ondrivo::c_text::prepare_thread();
            return TRUE;
        case DLL_THREAD_DETACH:
            ondrivo::c_text::release_thread_text();
            return TRUE;
        default:
            return TRUE;
    }
}
