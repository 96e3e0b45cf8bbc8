// Setting the fixed text: one store into the calling thread's slot
// (matlab/thread_text.hpp), which the loader set aside at load time.
#pragma once

#include <string>

namespace ondrivo::c_text {

struct Slot {
    const char* fixed;
    std::string* owned;
};

extern __attribute__((tls_model("initial-exec"))) constinit thread_local Slot slot;

inline void set_fixed_text(const char* text) noexcept { slot.fixed = text; }

}  // namespace ondrivo::c_text
