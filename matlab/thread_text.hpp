// The calling thread's last-error store, and what loading the library takes,
// behind one small unit per platform (matlab/platform/<platform>/, chosen by
// CMake): ELF shared objects, and Windows DLLs.
//
// A thread's text is either a fixed text of the library, kept by pointer, or
// a message taken over from the core, owned by a string that is created at
// the thread's first such message and released when the thread ends. Both
// pointers live in per-thread storage that exists as soon as the library is
// loaded: a thread's first call allocates nothing and cannot fail, not even
// with the heap exhausted. Setting the text never allocates.
#pragma once

#include <string>

// The platform's set_fixed_text(text), which puts `text` in effect (null puts
// the owned text in effect); inline where the store allows it, since every
// successful call clears the text.
#include "fixed_text.hpp"

namespace ondrivo::c_text {

// The fixed text in effect: "" for a thread that has set none, null while
// the thread's owned text is in effect.
const char* fixed_text() noexcept;

// The thread's owned string, created at its first use and released when the
// thread ends; null when it cannot be created.
std::string* owned_text() noexcept;

}  // namespace ondrivo::c_text
