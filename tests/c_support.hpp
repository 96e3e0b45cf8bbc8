// Shared support of the C interface tests.
#pragma once

#include <string>

#include "matlab/ondrivo.h"

// The calling thread's last-error text, read as a caller reads it: the size
// first, then the text.
inline std::string last_error() {
    std::string text(ondrivo_last_error(nullptr, 0), '\0');
    ondrivo_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}
