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
// message text of the failure.
class [[nodiscard]] Status {
public:
    static Status success() noexcept { return Status(); }
    static Status failure(std::string message) noexcept { return Status(std::move(message)); }

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return !failed_; }
    const std::string& message() const noexcept { return message_; }
    std::string take_message() noexcept { return std::move(message_); }

private:
    Status() noexcept = default;
    explicit Status(std::string message) noexcept : message_(std::move(message)), failed_(true) {}

    std::string message_;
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
    const std::string& message() const noexcept { return status_.message(); }
    Status& status() noexcept { return status_; }

private:
    T value_{};
    Status status_;
};

// The failures that several families share. Each kind composes one fixed
// text; every field except Custom's text is a fixed text of the library.
class InterpolationError {
public:
    // "Interpolator not fitted. {hint}"
    static InterpolationError not_fitted(std::string_view hint);
    // "{first} and {second} must have the same length ({first_len} vs {second_len})"
    static InterpolationError length_mismatch(std::string_view first_name, std::string_view second_name,
                                              std::size_t first_len, std::size_t second_len);
    // "{what} cannot be empty"
    static InterpolationError empty_input(std::string_view what);
    // "{what} must be distinct"
    static InterpolationError not_distinct(std::string_view what);
    // the text itself
    static InterpolationError custom(std::string text);

    const std::string& message() const noexcept { return message_; }

    // A core operation fails with this error's text.
    operator Status() && noexcept { return Status::failure(std::move(message_)); }  // NOLINT: implicit on purpose

private:
    explicit InterpolationError(std::string message) noexcept : message_(std::move(message)) {}
    std::string message_;
};

// The fixed texts the families put into the error kinds.
namespace hint {
inline constexpr std::string_view fit_xy = "Call fit(x, y) first.";
inline constexpr std::string_view fit_xy_dy = "Call fit(x, y, dy) first.";
inline constexpr std::string_view fit_y = "Call fit(y) first.";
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

// The contract of every core object. Creation gives an unfitted object;
// `fit` is family-specific in its arguments and so not part of the concept.
template <class C>
concept Interpolator = std::default_initializable<C> &&
    requires(const C& c, double q, std::span<const double> xs, std::span<double> out) {
        { c.is_fitted() } noexcept -> std::same_as<bool>;
        { c.eval(q) } -> std::same_as<Result<double>>;
        { c.eval_many(xs, out) } -> std::same_as<Status>;
    };

}  // namespace ondrivo
