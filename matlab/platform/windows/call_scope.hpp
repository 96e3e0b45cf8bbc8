// What an exported call sets up around its work and restores after it.
//
// mingw-w64's exp, log and cos run on the x87 unit, so their bits depend on
// the calling thread's x87 precision: a mingw program's main thread runs at
// 64 bits, a thread from CreateThread (and an MSVC host such as MATLAB) at
// 53, and the same handle would give different values on different threads.
// Each call therefore runs at 64-bit precision, round to nearest, x87
// exceptions masked, and gives the caller's control word back.
#pragma once

namespace ondrivo::c_text {

class CallScope {
public:
    CallScope() noexcept {
        __asm__ volatile("fnstcw %0" : "=m"(caller_));
        const unsigned short ours = 0x037F;
        if (caller_ != ours) __asm__ volatile("fldcw %0" : : "m"(ours));
    }
    ~CallScope() { __asm__ volatile("fldcw %0" : : "m"(caller_)); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    unsigned short caller_;
};

}  // namespace ondrivo::c_text
