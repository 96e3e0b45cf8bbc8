// The contract every interpolation core follows, the one way a core fails,
// and the helpers the families share: number text for messages, the
// equal-spacing test and the sortedness test of a batch of queries.
//
// A core never throws a failure of its own, prints or stops the process: a
// fallible operation returns a Status (or a Result<T>) carrying either
// success or the failure's message text. Only exhausted memory can escape a
// core operation, as std::bad_alloc, and every such operation gives the
// strong guarantee: when it fails, the object is exactly as it was.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ondrivo {

// The outcome of a core operation that produces no value: success, or the
// message text of the failure. A fixed text of the library is kept by
// pointer, so failing with one allocates nothing; a composed text is owned.
class [[nodiscard]] Status {
public:
    static Status success() noexcept { return Status(); }
    static Status failure(std::string message) noexcept { return Status(std::move(message)); }
    // `text` has static storage duration.
    static Status fixed(const char* text) noexcept {
        Status status;
        status.fixed_ = text;
        status.failed_ = true;
        return status;
    }

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return !failed_; }
    std::string_view message() const noexcept { return fixed_ ? std::string_view(fixed_) : std::string_view(owned_); }
    // The failure's text when it is a fixed one, null otherwise.
    const char* static_text() const noexcept { return fixed_; }
    // The composed text, taken over (empty for a fixed text).
    std::string take_message() noexcept { return std::move(owned_); }

private:
    Status() noexcept = default;
    explicit Status(std::string message) noexcept : owned_(std::move(message)), failed_(true) {}

    std::string owned_;
    const char* fixed_ = nullptr;
    bool failed_ = false;
};

// The outcome of a core operation that produces a value of type T.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) noexcept(std::is_nothrow_move_constructible_v<T>)  // NOLINT: implicit on purpose
        : value_(std::move(value)), status_(Status::success()) {}
    Result(Status failure) noexcept : status_(std::move(failure)) {}  // NOLINT: implicit on purpose

    bool ok() const noexcept { return status_.ok(); }
    explicit operator bool() const noexcept { return status_.ok(); }
    const T& value() const noexcept { return value_; }
    T& value() noexcept { return value_; }
    std::string_view message() const noexcept { return status_.message(); }
    Status& status() noexcept { return status_; }

private:
    T value_{};
    Status status_;
};

// The hint of a not-fitted failure together with the whole message it
// makes, kept whole so that refusing an unfitted core composes nothing.
struct NotFittedHint {
    std::string_view hint;
    const char* message;
};

// The failures that several families share. Each kind composes one fixed
// text; every field except Custom's text is a fixed text of the library.
class InterpolationError {
public:
    // "Interpolator not fitted. {hint}"; allocates nothing.
    static InterpolationError not_fitted(const NotFittedHint& hint) noexcept;
    // "{first} and {second} must have the same length ({first_len} vs {second_len})"
    static InterpolationError length_mismatch(std::string_view first_name, std::string_view second_name,
                                              std::size_t first_len, std::size_t second_len);
    // "{what} cannot be empty"
    static InterpolationError empty_input(std::string_view what);
    // "{what} must be distinct"
    static InterpolationError not_distinct(std::string_view what);
    // the text itself
    static InterpolationError custom(std::string text);

    std::string_view message() const noexcept { return status_.message(); }

    // A core operation fails with this error's text.
    operator Status() && noexcept { return std::move(status_); }  // NOLINT: implicit on purpose

private:
    explicit InterpolationError(Status status) noexcept : status_(std::move(status)) {}
    Status status_;
};

namespace detail {
constexpr bool composes(const NotFittedHint& h) {
    constexpr std::string_view prefix = "Interpolator not fitted. ";
    const std::string_view whole = h.message;
    return whole.size() == prefix.size() + h.hint.size() && whole.substr(0, prefix.size()) == prefix &&
           whole.substr(prefix.size()) == h.hint;
}
}  // namespace detail

// The fixed texts the families put into the error kinds.
namespace hint {
inline constexpr NotFittedHint fit_xy{"Call fit(x, y) first.", "Interpolator not fitted. Call fit(x, y) first."};
inline constexpr NotFittedHint fit_xy_dy{"Call fit(x, y, dy) first.",
                                         "Interpolator not fitted. Call fit(x, y, dy) first."};
inline constexpr NotFittedHint fit_y{"Call fit(y) first.", "Interpolator not fitted. Call fit(y) first."};
static_assert(detail::composes(fit_xy) && detail::composes(fit_xy_dy) && detail::composes(fit_y));
}  // namespace hint

// Number text for messages and representation texts.
// Counts: plain decimal digits.
std::string count_text(std::size_t n);
// Doubles: the shortest digits that read back as the same double, written
// without an exponent ("2", "0.1", "1000000000000000000000", "0.0000001",
// "-0"); NaN is "NaN", the infinities "inf" and "-inf".
std::string number_text(double value);
// Doubles with exactly `decimals` digits after the point, correctly rounded
// from the exact value of the double, ties to even ("1.5000").
std::string fixed_text(double value, int decimals);

// Equal-spacing test of the abscissae x[0] < x[1] < ... < x[n-1]: with
// h = x[1] - x[0], they count as equally spaced when n >= 3, h is positive
// and finite, and every |(x[k] - x[k-1]) - h| is at most
// 1e-10*|h| + 2^-52 (a NaN deviation passes). Gives 1.0 / h then, nothing
// otherwise.
std::optional<double> uniform_inv_step(std::span<const double> x) noexcept;

// A batch of queries counts as sorted when every query is >= its predecessor;
// zero or one query is sorted, a NaN among two or more queries is not.
bool is_sorted_batch(std::span<const double> xs) noexcept;

// The contract of every core object. Creation gives an unfitted object: a
// family without parameters is default-constructed, one with parameters
// offers `static Result<Core> create(params...)`, which may refuse them.
// `fit` is family-specific in its arguments and so not part of the concept.
// `eval` and `eval_many` may throw std::bad_alloc while composing a failure's
// message, never on success. `accepts(q)` tells, computing nothing, whether
// eval(q) succeeds: the core is fitted (and Chebyshev's q is inside its
// interval). `try_eval(q, out)` is eval without the failure's text, for
// callers that pay for every instruction of one call: it writes eval's
// value to out and gives true when eval succeeds, and gives false, writing
// nothing, when eval fails.
template <class C>
concept Interpolator = std::movable<C> &&
    requires(const C& c, double q, double& value, std::span<const double> xs, std::span<double> out) {
        { c.is_fitted() } noexcept -> std::same_as<bool>;
        { c.eval(q) } -> std::same_as<Result<double>>;
        { c.accepts(q) } noexcept -> std::same_as<bool>;
        { c.try_eval(q, value) } noexcept -> std::same_as<bool>;
        { c.eval_many(xs, out) } -> std::same_as<Status>;
    };

// The calculus every core offers beside evaluation: derivatives of any
// order (order 0 is the value itself, bit for bit eval's), one query or a
// batch with eval_many's checks, and definite integrals. Each refuses an
// unfitted core with the same text as eval, and Chebyshev refuses points
// outside its interval with eval's text.
template <class C>
concept Calculus = requires(const C& c, double q, std::size_t order, std::span<const double> xs,
                            std::span<double> out) {
    { c.derivative(q, order) } -> std::same_as<Result<double>>;
    { c.derivative_many(order, xs, out) } -> std::same_as<Status>;
    { c.integrate(q, q) } -> std::same_as<Result<double>>;
};

namespace detail {

// The not-fitted failure of one evaluation, out of the way of the path that
// evaluates.
[[gnu::cold, gnu::noinline]] inline Result<double> not_fitted_value(const NotFittedHint& hint) noexcept {
    return Status(InterpolationError::not_fitted(hint));
}

// eval by way of the core's try_eval, for a core that refuses a query only
// when it is not fitted: the value, or the not-fitted failure with the
// family's hint.
template <class Core>
Result<double> eval_by_try(const Core& core, double q, const NotFittedHint& hint) noexcept {
    double value;
    if (core.try_eval(q, value)) [[likely]] return value;
    return not_fitted_value(hint);
}

// The frame of a definite integral from a to b, given `forward(lo, hi)` for
// lo < hi: a NaN bound gives NaN, a == b exactly +0, and b < a the negative
// of the integral from b to a, computed with the bounds swapped.
template <class Forward>
double oriented_integral(double a, double b, Forward forward) {
    if (a != a) return a;
    if (b != b) return b;
    if (a == b) return 0.0;
    if (b < a) return -forward(b, a);
    return forward(a, b);
}

}  // namespace detail

// Creates an unfitted core from its creation parameters, or the failure
// that refuses them.
template <class Core, class... Params>
Result<Core> create_core(Params&&... params) {
    if constexpr (requires { Core::create(std::forward<Params>(params)...); }) {
        return Core::create(std::forward<Params>(params)...);
    } else {
        static_assert(sizeof...(Params) == 0, "a family with parameters offers Core::create");
        return Core();
    }
}

}  // namespace ondrivo

// ---- dense linear systems ---------------------------------------------------
// The normal equations of the least-squares fit and the kernel systems of the
// RBF fit are solved here, and their matrix sizes are checked here.

#include <vector>

namespace ondrivo {

// Solves A·x = b by Gaussian elimination with partial pivoting followed by
// back substitution. n is the length of b; `a` holds n rows of at least n
// entries each, every row its own array, so that exchanging two rows swaps
// two handles whatever n is. Both arguments are consumed; the solution is a
// new array of n doubles, x[j] belonging to column j.
//
// Pivot choice in column k, scanning rows k+1 ... n-1 in order against the
// current choice (row k to begin with):
//   |A[i][k]| >  current          ->  row i becomes the choice
//   |A[i][k]| == current          ->  the earlier row stays (ties)
//   A[i][k] is NaN                ->  never chosen
//   the current choice is NaN     ->  never replaced
// The chosen pivot fails when its magnitude is below 1e-12, an absolute
// threshold that does not scale with the entries: exactly 1e-12 passes, and
// so does a NaN pivot. The first failing column k ends the solve with
// "Singular matrix near pivot {k}". Nothing else is reported: infinities and
// NaN flow through the arithmetic into the solution. n = 0 gives an empty
// solution.
//
// Costs O(n^3) for the elimination and O(n^2) for the back substitution;
// the solution array is the only allocation.
Result<std::vector<double>> solve_linear_system(std::vector<std::vector<double>> a, std::vector<double> b);

namespace detail {

inline constexpr double singular_pivot_threshold = 1e-12;

// The failure of a pivot below the threshold: "Singular matrix near pivot {k}".
Status singular_pivot(std::size_t k);

// a*b + c, as the number of doubles in a matrix or a table about to be
// allocated. Throws std::bad_alloc, before anything is allocated, when that
// number overflows or exceeds what one array of doubles can hold; the same
// bound applies to the n rows of a row-wise matrix together.
std::size_t doubles_count(std::size_t a, std::size_t b, std::size_t c = 0);

}  // namespace detail

}  // namespace ondrivo
