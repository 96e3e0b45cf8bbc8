// The C interface: opaque handles over the cores, argument checks with fixed
// texts, status results and the per-thread last-error text.
//
// Every exported function is a few argument checks and one core call inside
// guard(), which turns anything thrown below it into -1 (or null) and a
// last-error text; nothing thrown ever reaches the caller, and nothing
// aborts. Families whose checks run in the same order share one template per
// operation; a family's own section holds only its texts and what differs.
#include "matlab/ondrivo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/chebyshev_core.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/hermite_core.hpp"
#include "core/lagrange_core.hpp"
#include "core/least_squares_core.hpp"
#include "core/linear_core.hpp"
#include "core/newton_core.hpp"
#include "core/quadratic_core.hpp"
#include "core/rbf_core.hpp"
#include "core/slope_cubic_core.hpp"
#include "core/step_core.hpp"
#include "matlab/thread_text.hpp"
// The platform's CallScope, and its marks of an exported function
// (ONDRIVO_EXPORT) and of another name for one (ONDRIVO_ALIAS_OF).
#include "call_scope.hpp"
#include "ondrivo_export.hpp"

namespace {

using namespace ondrivo;

// ---- the per-thread last-error text ----------------------------------------
//
// Kept by the platform's store (matlab/thread_text.hpp). When the owned
// string cannot be created, the text becomes "out of memory", which is what
// happened.

void set_fixed(const char* text) noexcept { c_text::set_fixed_text(text); }

void set_message(Status&& status) noexcept {
    if (const char* fixed = status.static_text()) {
        set_fixed(fixed);
        return;
    }
    std::string* text = c_text::owned_text();
    if (!text) {
        set_fixed("out of memory");
        return;
    }
    *text = status.take_message();  // a move: nothing is allocated
    c_text::set_fixed_text(nullptr);
}

std::string_view last_error_text() noexcept {
    const char* fixed = c_text::fixed_text();
    return fixed ? std::string_view(fixed) : std::string_view(*c_text::owned_text());
}

// ---- results ----------------------------------------------------------------

int fail(const char* text) noexcept {
    set_fixed(text);
    return -1;
}

// A create that refuses its arguments: the text, and no handle.
void* refuse(const char* text) noexcept {
    set_fixed(text);
    return nullptr;
}

int succeed() noexcept {
    set_fixed("");
    return 0;
}

int finish(Status status) noexcept {
    if (!status.ok()) {
        set_message(std::move(status));
        return -1;
    }
    return succeed();
}

// A failure's text, away from the path of success.
[[gnu::cold, gnu::noinline]] int finish_failed(Status& status) noexcept { return finish(std::move(status)); }

// A value for the caller's out_value, written only on success.
int finish(Result<double> result, double* out_value) noexcept {
    if (!result.ok()) [[unlikely]] return finish_failed(result.status());
    *out_value = result.value();
    return succeed();
}

// Runs one exported call inside the platform's CallScope; whatever it throws
// becomes `failed` and a text.
template <class T, class Body>
T guard(T failed, Body&& body) noexcept {
    [[maybe_unused]] const c_text::CallScope scope;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        set_fixed("out of memory");
    } catch (const std::length_error&) {
        set_fixed("out of memory");
    } catch (...) {
        set_fixed("internal error");
    }
    return failed;
}

template <class Body>
int guard(Body&& body) noexcept {
    return guard(-1, std::forward<Body>(body));
}

// ---- handles ----------------------------------------------------------------

// A handle is the address of a core allocated by create.
template <class Core>
Core& core_of(void* handle) noexcept {
    return *static_cast<Core*>(handle);
}

// A core from its creation parameters: by the core's own create where it
// has one (which may refuse them), else by its constructor.
template <class Core, class... Params>
Result<Core> make_core(Params... params) {
    if constexpr (sizeof...(Params) == 0 || requires { Core::create(params...); }) {
        return create_core<Core>(params...);
    } else {
        return Core(params...);
    }
}

// Clears the text, then creates the core from its parameters; a refusal of
// the core leaves its message and gives null.
template <class Core, class... Params>
void* create(Params... params) noexcept {
    set_fixed("");
    return guard<void*>(nullptr, [&]() -> void* {
        Result<Core> core = make_core<Core>(params...);
        if (!core.ok()) {
            set_message(std::move(core.status()));
            return nullptr;
        }
        return new Core(std::move(core.value()));
    });
}

template <class Core>
void destroy(void* handle) noexcept {
    delete static_cast<Core*>(handle);
}

// The caller's array, copied into an array the core can take over. The size
// is checked before any pointer arithmetic on the caller's memory.
std::vector<double> copy_array(const double* ptr, size_t len) {
    if (len > std::vector<double>().max_size()) throw std::bad_alloc();
    return std::vector<double>(ptr, ptr + len);  // copied, not zeroed first
}

// ---- what families share ----------------------------------------------------
//
// Family<Core> gives a family's texts: `null_handle`, for the fits of x and
// y checked by length first `min_points` with `too_few`, and for the fits
// whose lengths the core compares `null_pointer`.

template <class Core>
struct Family;

// eval: handle, out_value, then the core (whose first check is the fitted
// flag). A query the core accepts takes its value from try_eval, which then
// succeeds (and, called last, leaves nothing to keep across it); otherwise
// `refused` makes the checks in their order and tells why, away from the
// path of success.
template <class Core>
[[gnu::cold, gnu::noinline]] int eval_refused(void* handle, double x, double* out_value) noexcept {
    return guard([&] {
        if (!handle) return fail(Family<Core>::null_handle);
        if (!out_value) return fail("out_value must be non-null");
        return finish(core_of<Core>(handle).eval(x), out_value);
    });
}

template <class Core, int (*refused)(void*, double, double*) noexcept = eval_refused<Core>>
int eval(void* handle, double x, double* out_value) noexcept {
    if (handle && out_value && core_of<Core>(handle).accepts(x)) [[likely]] {
        succeed();
        [[maybe_unused]] const c_text::CallScope scope;  // as guard sets it up
        static_cast<void>(core_of<Core>(handle).try_eval(x, *out_value));
        return 0;
    }
    return refused(handle, x, out_value);
}

// eval_many: handle, both pointers; an empty batch succeeds without
// consulting the core; with both lengths n only the core's not-fitted check
// can fail.
template <class Core>
int eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) noexcept {
    return guard([&] {
        if (!handle) return fail(Family<Core>::null_handle);
        if (!x_ptr || !out_ptr) return fail("x_ptr and out_ptr must be non-null");
        if (n == 0) return succeed();
        return finish(core_of<Core>(handle).eval_many({x_ptr, n}, {out_ptr, n}));
    });
}

// fit(x, y) with the lengths compared and the size checked here, so that the
// core's own length message (with counts) never reaches the caller.
template <class Core>
int fit_xy(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len) noexcept {
    return guard([&] {
        if (!handle) return fail(Family<Core>::null_handle);
        if (!x_ptr || !y_ptr) return fail("x_ptr and y_ptr must be non-null");
        if (x_len != y_len) return fail("x and y must have the same length");
        if (x_len < Family<Core>::min_points) return fail(Family<Core>::too_few);
        Core& core = core_of<Core>(handle);
        const std::span<const double> x(x_ptr, x_len), y(y_ptr, y_len);
        // A core that reads the arrays (and copies only what it keeps), or one
        // that takes over x and reads y, is spared the copies.
        if constexpr (requires { core.fit(x, y); }) {
            return finish(core.fit(x, y));
        } else if constexpr (requires { core.fit(std::vector<double>(), y); }) {
            return finish(core.fit(copy_array(x_ptr, x_len), y));
        } else {
            return finish(core.fit(copy_array(x_ptr, x_len), copy_array(y_ptr, y_len)));
        }
    });
}

// fit(x, y) that leaves the lengths to the core, so that its messages with
// counts reach the caller: handle, pointers, then the core's own checks.
template <class Core>
int fit_xy_counted(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len) noexcept {
    return guard([&] {
        if (!handle) return fail(Family<Core>::null_handle);
        if (!x_ptr || !y_ptr) return fail(Family<Core>::null_pointer);
        return finish(core_of<Core>(handle).fit(copy_array(x_ptr, x_len), copy_array(y_ptr, y_len)));
    });
}

// ---- derivatives and integrals -----------------------------------------------
//
// They check their arguments as the family's eval and eval_many do, in the
// same order and with the same texts; QueryChecks<Core> says how those
// differ from the common ones.

template <class Core>
struct QueryChecks {
    // Whether out_value is checked before the handle.
    static constexpr bool out_value_first = false;
    // The text for a null x_ptr or out_ptr of a batch.
    static constexpr const char* null_batch = "x_ptr and out_ptr must be non-null";
    // Whether an empty batch goes to the core (which may refuse it).
    static constexpr bool empty_batch_to_core = false;
};

template <>
struct QueryChecks<ChebyshevCore> {
    static constexpr bool out_value_first = true;
    static constexpr const char* null_batch = "pointer must not be null";
    static constexpr bool empty_batch_to_core = true;
};

// One value for out_value: handle and out_value in the family's order, then
// `query(core)`, a Result<double>.
template <class Core, class Query>
int point_query(void* handle, double* out_value, Query&& query) noexcept {
    return guard([&] {
        if (QueryChecks<Core>::out_value_first && !out_value) return fail("out_value must be non-null");
        if (!handle) return fail(Family<Core>::null_handle);
        if (!out_value) return fail("out_value must be non-null");
        return finish(query(static_cast<const Core&>(core_of<Core>(handle))), out_value);
    });
}

template <class Core>
int derivative(void* handle, unsigned int order, double x, double* out_value) noexcept {
    return point_query<Core>(handle, out_value, [&](const Core& core) { return core.derivative(x, order); });
}

template <class Core>
int integrate(void* handle, double a, double b, double* out_value) noexcept {
    return point_query<Core>(handle, out_value, [&](const Core& core) { return core.integrate(a, b); });
}

// As eval_many: handle, both pointers, the empty batch, then the core.
template <class Core>
int derivative_many(void* handle, unsigned int order, const double* x_ptr, size_t n, double* out_ptr) noexcept {
    return guard([&] {
        if (!handle) return fail(Family<Core>::null_handle);
        if (!x_ptr || !out_ptr) return fail(QueryChecks<Core>::null_batch);
        if (n == 0 && !QueryChecks<Core>::empty_batch_to_core) return succeed();
        return finish(core_of<Core>(handle).derivative_many(order, {x_ptr, n}, {out_ptr, n}));
    });
}

template <>
struct Family<LinearCore> {
    static constexpr const char* null_handle = "linear handle is null";
    static constexpr size_t min_points = 1;
    static constexpr const char* too_few = "x and y cannot be empty";
};

template <>
struct Family<StepCore> {
    static constexpr const char* null_handle = "step handle is null";
    static constexpr size_t min_points = 1;
    static constexpr const char* too_few = "x and y cannot be empty";
};

template <>
struct Family<HermiteCore> {
    static constexpr const char* null_handle = "hermite handle is null";
};

template <>
struct Family<LagrangeCore> {
    static constexpr const char* null_handle = "lagrange handle is null";
    static constexpr size_t min_points = 1;
    static constexpr const char* too_few = "x and y cannot be empty";
};

template <>
struct Family<NewtonCore> {
    static constexpr const char* null_handle = "newton handle is null";
    static constexpr size_t min_points = 1;
    static constexpr const char* too_few = "x and y cannot be empty";
};

template <>
struct Family<QuadraticCore> {
    static constexpr const char* null_handle = "quadratic handle is null";
    static constexpr size_t min_points = 3;
    static constexpr const char* too_few = "Quadratic interpolation requires at least 3 data points";
};

template <>
struct Family<CubicSplineCore> {
    static constexpr const char* null_handle = "cubic_spline handle is null";
    static constexpr size_t min_points = 2;
    static constexpr const char* too_few = "Cubic spline interpolation requires at least 2 data points";
};

// The slope rules state their own minimum's text.
template <>
struct Family<PchipCore> {
    static constexpr const char* null_handle = "pchip handle is null";
    static constexpr size_t min_points = 2;
    static constexpr const char* too_few = PchipSlopes::too_few;
};

template <>
struct Family<AkimaCore> {
    static constexpr const char* null_handle = "akima handle is null";
    static constexpr size_t min_points = 2;
    static constexpr const char* too_few = AkimaSlopes::too_few;
};

template <>
struct Family<SteffenCore> {
    static constexpr const char* null_handle = "steffen handle is null";
    static constexpr size_t min_points = 2;
    static constexpr const char* too_few = SteffenSlopes::too_few;
};

template <>
struct Family<ChebyshevCore> {
    static constexpr const char* null_handle = "chebyshev handle is null";
};

template <>
struct Family<LeastSquaresCore> {
    static constexpr const char* null_handle = "least squares handle is null";
    static constexpr const char* null_pointer = "pointer is null";
};

template <>
struct Family<RbfCore> {
    static constexpr const char* null_handle = "rbf handle is null";
    static constexpr const char* null_pointer = "pointer must not be null";
};

}  // namespace

// ---- last error -------------------------------------------------------------

ONDRIVO_EXPORT size_t ondrivo_last_error(char* buffer, size_t buffer_len) {
    const std::string_view text = last_error_text();
    if (buffer && buffer_len > 0) {
        const size_t k = std::min(text.size(), buffer_len - 1);
        std::memcpy(buffer, text.data(), k);
        buffer[k] = '\0';
    }
    return text.size() + 1;
}

// The family names are the same function under other names.
#define ONDRIVO_LAST_ERROR_ALIAS(name) \
    ONDRIVO_EXPORT size_t name(char* buffer, size_t buffer_len) ONDRIVO_ALIAS_OF("ondrivo_last_error")
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_linear_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_quadratic_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_cubic_spline_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_hermite_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_lagrange_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_newton_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_chebyshev_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_least_squares_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_rbf_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_pchip_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_akima_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_steffen_last_error);
ONDRIVO_LAST_ERROR_ALIAS(ondrivo_step_last_error);
#undef ONDRIVO_LAST_ERROR_ALIAS

// ---- linear -----------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_linear_create(void) { return create<LinearCore>(); }
ONDRIVO_EXPORT void ondrivo_linear_destroy(void* handle) { destroy<LinearCore>(handle); }
ONDRIVO_EXPORT int ondrivo_linear_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                      size_t y_len) {
    return fit_xy<LinearCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_linear_eval(void* handle, double x, double* out_value) {
    return eval<LinearCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_linear_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<LinearCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_linear_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<LinearCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_linear_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                  size_t n, double* out_ptr) {
    return derivative_many<LinearCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_linear_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<LinearCore>(handle, a, b, out_value);
}

// ---- step -------------------------------------------------------------------

// kind: 0 the previous knot's value, 1 the next knot's, 2 the nearest knot's.
ONDRIVO_EXPORT void* ondrivo_step_create(int kind) {
    set_fixed("");
    constexpr StepKind kinds[] = {StepKind::previous, StepKind::next, StepKind::nearest};
    if (kind < 0 || kind > 2) return refuse("step kind must be 0 (previous), 1 (next) or 2 (nearest)");
    return create<StepCore>(kinds[kind]);
}
ONDRIVO_EXPORT void ondrivo_step_destroy(void* handle) { destroy<StepCore>(handle); }
ONDRIVO_EXPORT int ondrivo_step_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                    size_t y_len) {
    return fit_xy<StepCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_step_eval(void* handle, double x, double* out_value) {
    return eval<StepCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_step_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<StepCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_step_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<StepCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_step_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                size_t n, double* out_ptr) {
    return derivative_many<StepCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_step_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<StepCore>(handle, a, b, out_value);
}

// ---- quadratic --------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_quadratic_create(void) { return create<QuadraticCore>(); }
ONDRIVO_EXPORT void ondrivo_quadratic_destroy(void* handle) { destroy<QuadraticCore>(handle); }
ONDRIVO_EXPORT int ondrivo_quadratic_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                         size_t y_len) {
    return fit_xy<QuadraticCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_quadratic_eval(void* handle, double x, double* out_value) {
    return eval<QuadraticCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_quadratic_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<QuadraticCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_quadratic_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<QuadraticCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_quadratic_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                     size_t n, double* out_ptr) {
    return derivative_many<QuadraticCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_quadratic_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<QuadraticCore>(handle, a, b, out_value);
}

// ---- cubic spline -----------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_cubic_spline_create(void) { return create<CubicSplineCore>(); }

// An end condition by its number; none for a number out of range.
namespace {
std::optional<SplineEndKind> spline_end_kind(int kind) noexcept {
    switch (kind) {
        case 0: return SplineEndKind::not_a_knot;
        case 1: return SplineEndKind::first_derivative;
        case 2: return SplineEndKind::second_derivative;
        case 3: return SplineEndKind::periodic;
        default: return std::nullopt;
    }
}
}  // namespace

// Each end's kind by its number, left then right, refused here with fixed
// texts; then the core refuses a periodic condition on one end only.
ONDRIVO_EXPORT void* ondrivo_cubic_spline_create_bc(int left_kind, double left_value, int right_kind,
                                                    double right_value) {
    set_fixed("");
    const std::optional<SplineEndKind> left = spline_end_kind(left_kind);
    if (!left) {
        return refuse(
            "left end kind must be 0 (not-a-knot), 1 (first derivative), 2 (second derivative) or 3 (periodic)");
    }
    const std::optional<SplineEndKind> right = spline_end_kind(right_kind);
    if (!right) {
        return refuse(
            "right end kind must be 0 (not-a-knot), 1 (first derivative), 2 (second derivative) or 3 (periodic)");
    }
    return create<CubicSplineCore>(SplineEnds{{*left, left_value}, {*right, right_value}});
}
ONDRIVO_EXPORT void ondrivo_cubic_spline_destroy(void* handle) { destroy<CubicSplineCore>(handle); }
ONDRIVO_EXPORT int ondrivo_cubic_spline_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                            size_t y_len) {
    return fit_xy<CubicSplineCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_cubic_spline_eval(void* handle, double x, double* out_value) {
    return eval<CubicSplineCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_cubic_spline_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<CubicSplineCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_cubic_spline_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<CubicSplineCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_cubic_spline_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                        size_t n, double* out_ptr) {
    return derivative_many<CubicSplineCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_cubic_spline_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<CubicSplineCore>(handle, a, b, out_value);
}

// ---- pchip ------------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_pchip_create(void) { return create<PchipCore>(); }
ONDRIVO_EXPORT void ondrivo_pchip_destroy(void* handle) { destroy<PchipCore>(handle); }
ONDRIVO_EXPORT int ondrivo_pchip_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                     size_t y_len) {
    return fit_xy<PchipCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_pchip_eval(void* handle, double x, double* out_value) {
    return eval<PchipCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_pchip_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<PchipCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_pchip_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<PchipCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_pchip_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                 size_t n, double* out_ptr) {
    return derivative_many<PchipCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_pchip_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<PchipCore>(handle, a, b, out_value);
}

// ---- akima ------------------------------------------------------------------

// method: 0 Akima's weights, 1 the modified (makima) ones.
ONDRIVO_EXPORT void* ondrivo_akima_create(int method) {
    set_fixed("");
    if (method != 0 && method != 1) return refuse("akima method must be 0 (akima) or 1 (makima)");
    return create<AkimaCore>(AkimaSlopes{.method = method == 0 ? AkimaMethod::akima : AkimaMethod::makima});
}
ONDRIVO_EXPORT void ondrivo_akima_destroy(void* handle) { destroy<AkimaCore>(handle); }
ONDRIVO_EXPORT int ondrivo_akima_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                     size_t y_len) {
    return fit_xy<AkimaCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_akima_eval(void* handle, double x, double* out_value) {
    return eval<AkimaCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_akima_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<AkimaCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_akima_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<AkimaCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_akima_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                 size_t n, double* out_ptr) {
    return derivative_many<AkimaCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_akima_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<AkimaCore>(handle, a, b, out_value);
}

// ---- steffen ----------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_steffen_create(void) { return create<SteffenCore>(); }
ONDRIVO_EXPORT void ondrivo_steffen_destroy(void* handle) { destroy<SteffenCore>(handle); }
ONDRIVO_EXPORT int ondrivo_steffen_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                       size_t y_len) {
    return fit_xy<SteffenCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_steffen_eval(void* handle, double x, double* out_value) {
    return eval<SteffenCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_steffen_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<SteffenCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_steffen_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<SteffenCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_steffen_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                   size_t n, double* out_ptr) {
    return derivative_many<SteffenCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_steffen_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<SteffenCore>(handle, a, b, out_value);
}

// ---- hermite ----------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_hermite_create(void) { return create<HermiteCore>(); }
ONDRIVO_EXPORT void ondrivo_hermite_destroy(void* handle) { destroy<HermiteCore>(handle); }
// Three arrays, compared here so that the core's length message (with
// counts) never reaches the caller.
ONDRIVO_EXPORT int ondrivo_hermite_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                       size_t y_len, const double* dy_ptr, size_t dy_len) {
    return guard([&] {
        if (!handle) return fail(Family<HermiteCore>::null_handle);
        if (!x_ptr || !y_ptr || !dy_ptr) return fail("x_ptr, y_ptr, and dy_ptr must be non-null");
        if (x_len != y_len || x_len != dy_len) return fail("x, y, and dy must all have the same length");
        if (x_len == 0) return fail("x, y, and dy cannot be empty");
        return finish(core_of<HermiteCore>(handle).fit(copy_array(x_ptr, x_len), copy_array(y_ptr, y_len),
                                                       copy_array(dy_ptr, dy_len)));
    });
}
ONDRIVO_EXPORT int ondrivo_hermite_eval(void* handle, double x, double* out_value) {
    return eval<HermiteCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_hermite_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<HermiteCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_hermite_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<HermiteCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_hermite_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                   size_t n, double* out_ptr) {
    return derivative_many<HermiteCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_hermite_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<HermiteCore>(handle, a, b, out_value);
}

// ---- lagrange ---------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_lagrange_create(void) { return create<LagrangeCore>(); }
ONDRIVO_EXPORT void ondrivo_lagrange_destroy(void* handle) { destroy<LagrangeCore>(handle); }
ONDRIVO_EXPORT int ondrivo_lagrange_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                        size_t y_len) {
    return fit_xy<LagrangeCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_lagrange_eval(void* handle, double x, double* out_value) {
    return eval<LagrangeCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_lagrange_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<LagrangeCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_lagrange_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<LagrangeCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_lagrange_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                    size_t n, double* out_ptr) {
    return derivative_many<LagrangeCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_lagrange_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<LagrangeCore>(handle, a, b, out_value);
}
// The argument checks come before the core's not-fitted check.
ONDRIVO_EXPORT int ondrivo_lagrange_update_y(void* handle, const double* y_ptr, size_t y_len) {
    return guard([&] {
        if (!handle) return fail(Family<LagrangeCore>::null_handle);
        if (!y_ptr) return fail("y_ptr must be non-null");
        if (y_len == 0) return fail("y cannot be empty");
        return finish(core_of<LagrangeCore>(handle).update_y(copy_array(y_ptr, y_len)));
    });
}
ONDRIVO_EXPORT int ondrivo_lagrange_add_point(void* handle, double x_new, double y_new) {
    return guard([&] {
        if (!handle) return fail(Family<LagrangeCore>::null_handle);
        return finish(core_of<LagrangeCore>(handle).add_point(x_new, y_new));
    });
}

// ---- newton -----------------------------------------------------------------

ONDRIVO_EXPORT void* ondrivo_newton_create(void) { return create<NewtonCore>(); }
ONDRIVO_EXPORT void ondrivo_newton_destroy(void* handle) { destroy<NewtonCore>(handle); }
ONDRIVO_EXPORT int ondrivo_newton_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                      size_t y_len) {
    return fit_xy<NewtonCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_newton_eval(void* handle, double x, double* out_value) {
    return eval<NewtonCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_newton_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<NewtonCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_newton_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<NewtonCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_newton_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                  size_t n, double* out_ptr) {
    return derivative_many<NewtonCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_newton_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<NewtonCore>(handle, a, b, out_value);
}

// ---- chebyshev --------------------------------------------------------------
//
// Checks of its own order and texts. fit hands the caller's ordinates to the
// core, which reads them during the call. eval_many writes straight into the
// caller's array, so a batch that stops at an abscissa outside the interval
// leaves the values that the core wrote before it.

// use_clenshaw is a one-byte boolean; any nonzero byte selects Clenshaw.
ONDRIVO_EXPORT void* ondrivo_chebyshev_create(size_t n_points, double x_min, double x_max,
                                              unsigned char use_clenshaw) {
    return create<ChebyshevCore>(n_points, x_min, x_max, use_clenshaw != 0);
}
ONDRIVO_EXPORT void ondrivo_chebyshev_destroy(void* handle) { destroy<ChebyshevCore>(handle); }

ONDRIVO_EXPORT int ondrivo_chebyshev_fit(void* handle, const double* y_ptr, size_t y_len) {
    return guard([&] {
        if (!handle) return fail(Family<ChebyshevCore>::null_handle);
        if (!y_ptr) return fail("pointer must not be null");
        return finish(core_of<ChebyshevCore>(handle).fit({y_ptr, y_len}));
    });
}

// out_value is checked before the handle.
namespace {
[[gnu::cold, gnu::noinline]] int chebyshev_eval_refused(void* handle, double x, double* out_value) noexcept {
    return guard([&] {
        if (!out_value) return fail("out_value must be non-null");
        if (!handle) return fail(Family<ChebyshevCore>::null_handle);
        return finish(core_of<ChebyshevCore>(handle).eval(x), out_value);
    });
}
}  // namespace

ONDRIVO_EXPORT int ondrivo_chebyshev_eval(void* handle, double x, double* out_value) {
    return eval<ChebyshevCore, chebyshev_eval_refused>(handle, x, out_value);
}

// Every batch reaches the core, the empty one included.
ONDRIVO_EXPORT int ondrivo_chebyshev_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return guard([&] {
        if (!handle) return fail(Family<ChebyshevCore>::null_handle);
        if (!x_ptr) return fail("pointer must not be null");
        if (!out_ptr) return fail("pointer must not be null");
        return finish(core_of<ChebyshevCore>(handle).eval_many({x_ptr, n}, {out_ptr, n}));
    });
}
ONDRIVO_EXPORT int ondrivo_chebyshev_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<ChebyshevCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_chebyshev_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                     size_t n, double* out_ptr) {
    return derivative_many<ChebyshevCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_chebyshev_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<ChebyshevCore>(handle, a, b, out_value);
}

// ---- least squares ----------------------------------------------------------

// Any degree is accepted; the fit compares it with the number of points.
ONDRIVO_EXPORT void* ondrivo_least_squares_create(size_t degree) { return create<LeastSquaresCore>(degree); }
ONDRIVO_EXPORT void ondrivo_least_squares_destroy(void* handle) { destroy<LeastSquaresCore>(handle); }
ONDRIVO_EXPORT int ondrivo_least_squares_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                             size_t y_len) {
    return fit_xy_counted<LeastSquaresCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_least_squares_eval(void* handle, double x, double* out_value) {
    return eval<LeastSquaresCore>(handle, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_least_squares_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<LeastSquaresCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_least_squares_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<LeastSquaresCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_least_squares_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                                         size_t n, double* out_ptr) {
    return derivative_many<LeastSquaresCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_least_squares_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<LeastSquaresCore>(handle, a, b, out_value);
}

// ---- rbf --------------------------------------------------------------------

// The header declares kernel_id as unsigned int: C90 has no <stdint.h>, and
// MATLAB's loader maps unsigned int to uint32. Where it is not uint32_t the
// build stops here (and at the definition below, which would then conflict
// with the header's declaration).
static_assert(std::is_same_v<unsigned int, std::uint32_t>, "kernel_id is a 32-bit unsigned int");

// The kernel by its number, then ε (a NaN passes), both refused here with
// fixed texts; the core's creation then cannot refuse.
ONDRIVO_EXPORT void* ondrivo_rbf_create(std::uint32_t kernel_id, double epsilon) {
    set_fixed("");
    const std::optional<RbfKernel> kernel = rbf_kernel_from_number(kernel_id);
    if (!kernel) return refuse("Unknown kernel id");
    if (epsilon <= 0.0) return refuse("epsilon must be positive");
    return create<RbfCore>(*kernel, epsilon);
}
ONDRIVO_EXPORT void ondrivo_rbf_destroy(void* handle) { destroy<RbfCore>(handle); }
ONDRIVO_EXPORT int ondrivo_rbf_fit(void* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                   size_t y_len) {
    return fit_xy_counted<RbfCore>(handle, x_ptr, x_len, y_ptr, y_len);
}
ONDRIVO_EXPORT int ondrivo_rbf_eval(void* handle, double x, double* out_value) {
    return eval<RbfCore>(handle, x, out_value);
}
// The core compares the lengths before it asks whether it is fitted; both
// lengths are n here, so only the not-fitted check can fail.
ONDRIVO_EXPORT int ondrivo_rbf_eval_many(void* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return eval_many<RbfCore>(handle, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_rbf_derivative(void* handle, unsigned int order, double x, double* out_value) {
    return derivative<RbfCore>(handle, order, x, out_value);
}
ONDRIVO_EXPORT int ondrivo_rbf_derivative_many(void* handle, unsigned int order, const double* x_ptr,
                                               size_t n, double* out_ptr) {
    return derivative_many<RbfCore>(handle, order, x_ptr, n, out_ptr);
}
ONDRIVO_EXPORT int ondrivo_rbf_integrate(void* handle, double a, double b, double* out_value) {
    return integrate<RbfCore>(handle, a, b, out_value);
}
// Handle, pointer, then the core: not fitted, then the number of weights.
ONDRIVO_EXPORT int ondrivo_rbf_weights(void* handle, double* out_ptr, size_t out_len) {
    return guard([&] {
        if (!handle) return fail(Family<RbfCore>::null_handle);
        if (!out_ptr) return fail("out_ptr must be non-null");
        return finish(core_of<RbfCore>(handle).copy_weights({out_ptr, out_len}));
    });
}
// The number of centres; 0 for a null handle. No status: the last-error text
// is left alone.
ONDRIVO_EXPORT size_t ondrivo_rbf_count(void* handle) {
    return handle ? core_of<RbfCore>(handle).size() : 0;
}
