#include "core/core_trait.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ondrivo {

// ---- errors -----------------------------------------------------------------

InterpolationError InterpolationError::not_fitted(std::string_view hint) {
    std::string text = "Interpolator not fitted. ";
    text += hint;
    return InterpolationError(std::move(text));
}

InterpolationError InterpolationError::length_mismatch(std::string_view first_name, std::string_view second_name,
                                                       std::size_t first_len, std::size_t second_len) {
    std::string text(first_name);
    text += " and ";
    text += second_name;
    text += " must have the same length (";
    text += count_text(first_len);
    text += " vs ";
    text += count_text(second_len);
    text += ')';
    return InterpolationError(std::move(text));
}

InterpolationError InterpolationError::empty_input(std::string_view what) {
    std::string text(what);
    text += " cannot be empty";
    return InterpolationError(std::move(text));
}

InterpolationError InterpolationError::not_distinct(std::string_view what) {
    std::string text(what);
    text += " must be distinct";
    return InterpolationError(std::move(text));
}

InterpolationError InterpolationError::custom(std::string text) { return InterpolationError(std::move(text)); }

// ---- number text ------------------------------------------------------------

std::string count_text(std::size_t n) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, end);
}

namespace {

// NaN and the infinities are written the same way in every form.
const char* special_text(double value) noexcept {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return nullptr;
}

// The longest fixed-notation text of a finite double: 309 integer digits, or
// "0." and 1074 fraction digits for the smallest subnormal, plus a sign.
constexpr std::size_t max_fixed_digits = 1100;

}  // namespace

std::string number_text(double value) {
    if (const char* special = special_text(value)) return special;
    std::string text(max_fixed_digits, '\0');
    // Without a precision, fixed notation gives the shortest round-trip digits.
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    text.resize(ec == std::errc{} ? static_cast<std::size_t>(end - text.data()) : 0);
    return text;
}

std::string fixed_text(double value, int decimals) {
    if (const char* special = special_text(value)) return special;
    if (decimals < 0) decimals = 0;
    std::string text(max_fixed_digits + static_cast<std::size_t>(decimals), '\0');
    // With a precision, the digits are rounded from the exact binary value.
    auto [end, ec] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(ec == std::errc{} ? static_cast<std::size_t>(end - text.data()) : 0);
    return text;
}

// ---- shared tests -----------------------------------------------------------

std::optional<double> uniform_inv_step(std::span<const double> x) noexcept {
    const std::size_t n = x.size();
    if (n < 3) return std::nullopt;
    const double h = x[1] - x[0];
    if (!(h > 0.0) || std::isinf(h)) return std::nullopt;
    const double tol = 1e-10 * std::fabs(h) + 2.220446049250313e-16;
    for (std::size_t k = 2; k < n; ++k) {
        const double deviation = std::fabs((x[k] - x[k - 1]) - h);
        if (deviation > tol) return std::nullopt;  // a NaN deviation passes
    }
    return 1.0 / h;
}

bool is_sorted_batch(std::span<const double> xs) noexcept {
    // NaN fails the >= test, so a NaN among two or more queries unsorts the batch.
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (!(xs[i] >= xs[i - 1])) return false;
    }
    return true;
}

}  // namespace ondrivo
