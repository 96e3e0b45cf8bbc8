#include "core/simd.hpp"

namespace ondrivo::detail::simd {

namespace {

Level probe() noexcept {
#if ONDRIVO_SIMD_X86_64
    // The features of each level asked one by one (both compilers know these
    // names; not every version knows the level names). The answers include
    // the operating system's saving of the wide registers.
    __builtin_cpu_init();
    const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    const bool v4 = v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512cd");
    if (v4) return Level::avx512;
    if (v3) return Level::avx2;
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
