// Setting the fixed text: a call into the store (matlab/thread_text.hpp).
#pragma once

namespace ondrivo::c_text {

void set_fixed_text(const char* text) noexcept;

}  // namespace ondrivo::c_text
