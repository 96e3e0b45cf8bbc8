// Shared support of the C interface tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "matlab/ondrivo.h"

// The calling thread's last-error text, read as a caller reads it: the size
// first, then the text.
inline std::string last_error() {
    std::string text(ondrivo_last_error(nullptr, 0), '\0');
    ondrivo_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

// Linear data on 2^17 + extra unequally spaced knots, a grid large enough for
// the bucket table, and n/8 unsorted queries over it and a little beyond.
struct LargeGrid {
    std::vector<double> x, y, q;
};
inline LargeGrid large_grid(std::size_t extra) {
    const std::size_t n = (std::size_t{1} << 17) + extra;
    LargeGrid grid{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n / 8)};
    for (std::size_t i = 0; i < n; ++i) {
        grid.x[i] = static_cast<double>(i) + 0.25 * static_cast<double>((i * 7919) % 3);
        grid.y[i] = static_cast<double>((i * 104729) % 1000) / 7.0;
    }
    for (std::size_t i = 0; i < grid.q.size(); ++i) {
        grid.q[i] = static_cast<double>((i * 2654435761u) % (n + 20)) - 10.0;
    }
    return grid;
}
