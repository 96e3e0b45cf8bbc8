#include "core/core_trait.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ondrivo {

// ---- errors -----------------------------------------------------------------

InterpolationError InterpolationError::not_fitted(const NotFittedHint& hint) noexcept {
    return InterpolationError(Status::fixed(hint.message));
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
    return InterpolationError(Status::failure(std::move(text)));
}

InterpolationError InterpolationError::empty_input(std::string_view what) {
    std::string text(what);
    text += " cannot be empty";
    return InterpolationError(Status::failure(std::move(text)));
}

InterpolationError InterpolationError::not_distinct(std::string_view what) {
    std::string text(what);
    text += " must be distinct";
    return InterpolationError(Status::failure(std::move(text)));
}

InterpolationError InterpolationError::custom(std::string text) {
    return InterpolationError(Status::failure(std::move(text)));
}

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
    // The shortest scientific form gives the shortest round-trip digits and
    // the exponent, "-8.142329941149734e+19"; they are then written out
    // positionally, padded with zeros on either side.
    char sci[32];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc{}) return {};
    const std::string_view form(sci, static_cast<std::size_t>(end - sci));
    const std::size_t e_at = form.find('e');
    std::string_view mantissa = form.substr(0, e_at);
    int exponent = 0;
    std::from_chars(form.data() + e_at + (form[e_at + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);

    std::string text;
    if (mantissa.front() == '-') {
        text += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;  // the significant digits without the point
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    // The point stands after `point` digits of `digits` (negative: before them).
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point >= count) {
        text += digits;
        text.append(static_cast<std::size_t>(point - count), '0');
    } else {
        text.append(digits, 0, static_cast<std::size_t>(point));
        text += '.';
        text.append(digits, static_cast<std::size_t>(point));
    }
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

// ---- dense linear systems -----------------------------------------------------

#include <new>

namespace ondrivo {

namespace detail {

Status singular_pivot(std::size_t k) { return Status::failure("Singular matrix near pivot " + count_text(k)); }

std::size_t doubles_count(std::size_t a, std::size_t b, std::size_t c) {
    const std::size_t limit = std::vector<double>().max_size();
    // a*b + c <= limit, tested without forming anything that can wrap.
    if (c > limit || (b != 0 && a > (limit - c) / b)) throw std::bad_alloc();
    return a * b + c;
}

}  // namespace detail

Result<std::vector<double>> solve_linear_system(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        double largest = std::fabs(a[k][k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double magnitude = std::fabs(a[i][k]);
            if (magnitude > largest) {  // false for a NaN on either side
                largest = magnitude;
                p = i;
            }
        }
        if (p != k) {
            std::swap(a[k], a[p]);  // the row handles, not their contents
            std::swap(b[k], b[p]);
        }
        const std::vector<double>& pivot_row = a[k];
        const double pivot = pivot_row[k];
        if (std::fabs(pivot) < detail::singular_pivot_threshold) return detail::singular_pivot(k);
        for (std::size_t i = k + 1; i < n; ++i) {
            std::vector<double>& row = a[i];
            const double f = row[k] / pivot;
            // Column k included: it is computed like the others, and rows with
            // f = 0 are updated as well.
            for (std::size_t j = k; j < n; ++j) row[j] = row[j] - pivot_row[j] * f;
            b[i] = b[i] - f * b[k];
        }
    }
    std::vector<double> x(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        const std::vector<double>& row = a[i];
        double s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s = s - row[j] * x[j];
        x[i] = s / row[i];
    }
    return x;
}

}  // namespace ondrivo
