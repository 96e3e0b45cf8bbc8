// Exhaustion through the C interface: with the address space capped (in a
// child process), sizes that no memory holds fail with -1 (null from create)
// and "out of memory", the handle keeps its state, nothing aborts.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "matlab/ondrivo.h"
#include "tests/c_support.hpp"

namespace {

// What the process has mapped now, in bytes (VmSize).
size_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

// Caps the address space at what is mapped now plus `headroom` (never above
// the hard limit a machine may impose).
void cap_address_space(size_t headroom) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    rlim_t cap = mapped_bytes() + headroom;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < cap) cap = limit.rlim_max;
    limit.rlim_cur = cap;
    setrlimit(RLIMIT_AS, &limit);
}

// Reports a failed expectation of the child on stderr; the exit code says.
bool expect(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s (last error \"%s\")\n", what, last_error().c_str());
    return ok;
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNLESS_CAP_HOLDS() GTEST_SKIP() << "the sanitizer reserves the address space it needs at start"
#else
// Whether this system enforces the cap: in a child, a mapping of 1 GiB
// beyond a cap of 64 MiB above what is mapped must fail. User-mode
// emulators (qemu-user) accept the limit without enforcing it.
bool cap_is_enforced() {
    static const bool enforced = [] {
        const pid_t child = fork();
        if (child == 0) {
            cap_address_space(size_t{1} << 26);
            void* probe = mmap(nullptr, size_t{1} << 30, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            _exit(probe == MAP_FAILED ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return enforced;
}

#define SKIP_UNLESS_CAP_HOLDS()                                                                              \
    do {                                                                                                     \
        if (!cap_is_enforced())                                                                              \
            GTEST_SKIP() << "this system accepts a cap on the address space without enforcing it (an emulator?)"; \
    } while (0)
#endif

// Each child below runs with the cap and gives its exit code.
int node_arrays_beyond_memory() {
    cap_address_space(size_t{1} << 28);
    void* huge = ondrivo_chebyshev_create(1000000000, -1.0, 1.0, 1);  // 8 GB of nodes
    bool ok = expect(huge == nullptr && last_error() == "out of memory", "1e9 nodes");
    huge = ondrivo_chebyshev_create(static_cast<size_t>(-1), -1.0, 1.0, 1);
    ok = expect(huge == nullptr && last_error() == "out of memory", "SIZE_MAX nodes") && ok;
    void* small = ondrivo_chebyshev_create(4, -1.0, 1.0, 1);
    ok = expect(small != nullptr, "a small create afterwards") && ok;
    ondrivo_chebyshev_destroy(small);
    return ok ? 0 : 1;
}

// A fit whose work needs more than the cap: -1, "out of memory", and the
// handle answers as before.
template <class Fit, class Eval>
bool fit_fails_and_keeps(void* handle, Fit fit, Eval eval, const char* what) {
    double before = 0.0, after = 0.0;
    const int rc_before = eval(handle, 0.5, &before);
    bool ok = expect(fit() == -1 && last_error() == "out of memory", what);
    const int rc_after = eval(handle, 0.5, &after);
    return expect(rc_after == rc_before && (rc_after != 0 || after == before), "the handle changed") && ok;
}

int fits_beyond_memory() {
    const double x2[] = {0.0, 1.0}, y2[] = {1.0, 3.0};
    // A normal matrix of 72 MB (degree 3000), a kernel matrix of 200 MB
    // (5000 centres), a Hermite table of 2n doubles for n = 5e6 (after the
    // three copies of the arrays, which fit).
    std::vector<double> x(5000000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);

    cap_address_space(size_t{1} << 25);
    void* ls = ondrivo_least_squares_create(3000);
    bool ok = fit_fails_and_keeps(
        ls, [&] { return ondrivo_least_squares_fit(ls, x.data(), 3001, x.data(), 3001); },
        ondrivo_least_squares_eval, "degree 3000");
    ondrivo_least_squares_destroy(ls);

    void* rbf = ondrivo_rbf_create(1, 1.0);
    ok = expect(ondrivo_rbf_fit(rbf, x2, 2, y2, 2) == 0, "small rbf fit") && ok;
    ok = fit_fails_and_keeps(
             rbf, [&] { return ondrivo_rbf_fit(rbf, x.data(), 5000, x.data(), 5000); }, ondrivo_rbf_eval,
             "5000 centres") &&
         ok;
    ondrivo_rbf_destroy(rbf);

    cap_address_space(4 * 8 * x.size());
    void* hermite = ondrivo_hermite_create();
    ok = expect(ondrivo_hermite_fit(hermite, x2, 2, y2, 2, y2, 2) == 0, "small hermite fit") && ok;
    const size_t n = x.size();
    ok = fit_fails_and_keeps(
             hermite, [&] { return ondrivo_hermite_fit(hermite, x.data(), n, x.data(), n, x.data(), n); },
             ondrivo_hermite_eval, "a Hermite table of 1e7 doubles") &&
         ok;
    ondrivo_hermite_destroy(hermite);

    // A PCHIP fit: its copy of x and its slopes fit, its 4e7 doubles of
    // pieces do not. A step fit of the same points: its copies of x and y
    // alone exceed a cap of one such array.
    void* pchip = ondrivo_pchip_create();
    ok = expect(ondrivo_pchip_fit(pchip, x2, 2, y2, 2) == 0, "small pchip fit") && ok;
    ok = fit_fails_and_keeps(
             pchip, [&] { return ondrivo_pchip_fit(pchip, x.data(), n, x.data(), n); }, ondrivo_pchip_eval,
             "PCHIP pieces of 4e7 doubles") &&
         ok;
    ondrivo_pchip_destroy(pchip);

    cap_address_space(8 * x.size());
    void* step = ondrivo_step_create(0);
    ok = expect(ondrivo_step_fit(step, x2, 2, y2, 2) == 0, "small step fit") && ok;
    ok = fit_fails_and_keeps(
             step, [&] { return ondrivo_step_fit(step, x.data(), n, x.data(), n); }, ondrivo_step_eval,
             "step copies of 1e7 doubles") &&
         ok;
    ondrivo_step_destroy(step);
    return ok ? 0 : 1;
}

TEST(ExhaustionDeathTest, NodeArrayBeyondMemoryGivesNull) {
    SKIP_UNLESS_CAP_HOLDS();
    EXPECT_EXIT(std::_Exit(node_arrays_beyond_memory()), testing::ExitedWithCode(0), "");
}

TEST(ExhaustionDeathTest, FitsBeyondMemoryFailAndKeepTheHandle) {
    SKIP_UNLESS_CAP_HOLDS();
    EXPECT_EXIT(std::_Exit(fits_beyond_memory()), testing::ExitedWithCode(0), "");
}

}  // namespace
