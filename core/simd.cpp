#include "core/simd.hpp"

namespace ondrivo::detail::simd {

namespace {

Level probe() noexcept {
#if ONDRIVO_SIMD_LEVELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return Level::avx512;
    if (__builtin_cpu_supports("x86-64-v3")) return Level::avx2;
#endif
    return Level::baseline;
}

// -1 until the first question; then the level in use.
std::atomic<int> chosen{-1};

}  // namespace

Level supported() noexcept {
    static const Level level = probe();
    return level;
}

Level current() noexcept {
    int level = chosen.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(supported());
        chosen.store(level, std::memory_order_relaxed);
    }
    return static_cast<Level>(level);
}

Level use(Level level) noexcept {
    const Level before = current();
    const int top = static_cast<int>(supported());
    chosen.store(static_cast<int>(level) < top ? static_cast<int>(level) : top, std::memory_order_relaxed);
    return before;
}

}  // namespace ondrivo::detail::simd
