// The C interface: opaque handles over the cores, argument checks with fixed
// texts, status results and the per-thread last-error text.
//
// Every exported function is a few argument checks and one core call inside
// guard(), which turns anything thrown below it into -1 and a last-error
// text; nothing thrown ever reaches the caller, and nothing aborts.
#include "matlab/ondrivo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/linear_core.hpp"

#define ONDRIVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using ondrivo::LinearCore;
using ondrivo::Result;
using ondrivo::Status;

// The calling thread's last-error text: either a fixed text of this
// interface (kept by pointer, so that setting it never allocates, not even
// "out of memory") or a message taken over from the core.
class LastError {
public:
    void set_fixed(const char* text) noexcept {
        owned_.clear();
        fixed_ = text;
    }
    void set_owned(std::string text) noexcept {
        owned_ = std::move(text);
        fixed_ = nullptr;
    }
    void clear() noexcept { set_fixed(""); }
    std::string_view text() const noexcept { return fixed_ ? std::string_view(fixed_) : std::string_view(owned_); }

private:
    std::string owned_;
    const char* fixed_ = "";
};

thread_local LastError last_error;

int fail(const char* text) noexcept {
    last_error.set_fixed(text);
    return -1;
}

int succeed() noexcept {
    last_error.clear();
    return 0;
}

int finish(Status status) noexcept {
    if (!status.ok()) {
        if (const char* fixed = status.static_text()) {
            last_error.set_fixed(fixed);
        } else {
            last_error.set_owned(status.take_message());
        }
        return -1;
    }
    return succeed();
}

// Runs one exported call; whatever it throws becomes -1 and a text.
template <class Body>
int guard(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::length_error&) {
        return fail("out of memory");
    } catch (...) {
        return fail("internal error");
    }
}

// A handle is the address of a core allocated by create.
template <class Core>
Core& core_of(void* handle) noexcept {
    return *static_cast<Core*>(handle);
}

template <class Core>
void* create() noexcept {
    last_error.clear();
    void* handle = new (std::nothrow) Core();
    if (!handle) last_error.set_fixed("out of memory");
    return handle;
}

template <class Core>
void destroy(void* handle) noexcept {
    delete static_cast<Core*>(handle);
}

// The caller's array, copied into an array the core can take over. The size
// is checked before any pointer arithmetic on the caller's memory.
std::vector<double> copy_array(const double* ptr, size_t len) {
    std::vector<double> values(len);
    std::copy_n(ptr, len, values.data());
    return values;
}

}  // namespace

// ---- last error -------------------------------------------------------------

ONDRIVO_EXPORT size_t ondrivo_last_error(char* buffer, size_t buffer_len) {
    const std::string_view text = last_error.text();
    if (buffer && buffer_len > 0) {
        const size_t k = std::min(text.size(), buffer_len - 1);
        std::memcpy(buffer, text.data(), k);
        buffer[k] = '\0';
    }
    return text.size() + 1;
}

// The family names are the same function under other names.
#define ONDRIVO_LAST_ERROR_ALIAS(name) \
    ONDRIVO_EXPORT size_t name(char* buffer, size_t buffer_len) __attribute__((alias("ondrivo_last_error")))
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_linear_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_quadratic_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_cubic_spline_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_hermite_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_lagrange_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_newton_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_chebyshev_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_least_squares_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_rbf_last_error);
#undef ONDRIVO_LAST_ERROR_ALIAS

// ---- linear -----------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_linear_create(void) { return create<LinearCore>(); }

ONDRIVO_EXPORT void ondrivo_linear_destroy(void* handle) { destroy<LinearCore>(handle); }

ONDRIVO_EXPORT int ondrivo_linear_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                      size_t y_len) {
    return guard([&] {
        if (!handle) return fail("linear handle is null");
        if (!x_ptr || !y_ptr) return fail("x_ptr and y_ptr must be non-null");
        if (x_len != y_len) return fail("x and y must have the same length");
        if (x_len == 0) return fail("x and y cannot be empty");
        return finish(core_of<LinearCore>(handle).fit(copy_array(x_ptr, x_len), copy_array(y_ptr, y_len)));
    });
}

ONDRIVO_EXPORT int ondrivo_linear_eval(void* handle, double x, double* out_value) {
    return guard([&] {
        if (!handle) return fail("linear handle is null");
        if (!out_value) return fail("out_value must be non-null");
        Result<double> value = core_of<LinearCore>(handle).eval(x);
        if (!value.ok()) return finish(std::move(value.status()));
        *out_value = value.value();
        return succeed();
    });
}

ONDRIVO_EXPORT int ondrivo_linear_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return guard([&] {
        if (!handle) return fail("linear handle is null");
        if (!x_ptr || !out_ptr) return fail("x_ptr and out_ptr must be non-null");
        if (n == 0) return succeed();
        return finish(core_of<LinearCore>(handle).eval_many({x_ptr, n}, {out_ptr, n}));
    });
}
