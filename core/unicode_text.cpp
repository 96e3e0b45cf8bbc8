#include "core/unicode_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ondrivo::detail {

namespace {

// Code points first ... last, every stride-th one, map to code point + delta.
struct LowerRun {
    char32_t first;
    char32_t last;
    std::uint8_t stride;
    std::int32_t delta;
};

// What a character means to the final-sigma rule: looking around a capital
// sigma, ignorable characters are skipped, and the first other character
// decides by being cased or not.
enum class SigmaClass : std::uint8_t { other, cased, ignorable };

struct SigmaRange {
    char32_t first;
    char32_t last;
    SigmaClass kind;
};

#include "core/unicode_text_tables.inc"

constexpr char32_t capital_sigma = 0x3A3;
constexpr char32_t small_sigma = 0x3C3;
constexpr char32_t final_sigma = 0x3C2;
constexpr char32_t capital_i_dot = 0x130;
// Marks a byte that starts no well-formed sequence.
constexpr char32_t invalid = 0xFFFFFFFF;

// One decoded unit of the text: a code point, or one invalid byte.
struct Unit {
    char32_t code;
    std::size_t begin;
    std::size_t length;
};

// Decodes the unit at `at` under the well-formed table of UTF-8: no overlong
// forms, no surrogates, nothing above U+10FFFF.
Unit decode(std::string_view s, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, at, 1};
    std::size_t len = 0;
    char32_t code = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        code = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        code = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        code = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {invalid, at, 1};
    }
    if (s.size() - at < len) return {invalid, at, 1};
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(at + i);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {invalid, at, 1};
        code = (code << 6) | (b & 0x3Fu);
    }
    return {code, at, len};
}

// The unit that ends just before `end` (end > 0).
Unit decode_before(std::string_view s, std::size_t end) noexcept {
    // A well-formed sequence is at most four bytes long; the longest one that
    // ends exactly at `end` is the unit, and otherwise the last byte alone.
    for (std::size_t len = std::min<std::size_t>(4, end); len >= 2; --len) {
        const Unit u = decode(s, end - len);
        if (u.code != invalid && u.length == len) return u;
    }
    // Otherwise the last byte is a unit of its own: a forward decoding that
    // took it into a longer sequence would have met that sequence above.
    return decode(s, end - 1);
}

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

SigmaClass sigma_class(char32_t c) noexcept {
    if (c == invalid) return SigmaClass::other;
    const auto* end = std::end(sigma_ranges);
    const auto* it = std::upper_bound(std::begin(sigma_ranges), end, c,
                                      [](char32_t v, const SigmaRange& r) { return v < r.first; });
    if (it == std::begin(sigma_ranges)) return SigmaClass::other;
    --it;
    return c <= it->last ? it->kind : SigmaClass::other;
}

char32_t simple_lower(char32_t c) noexcept {
    const auto* end = std::end(lower_runs);
    const auto* it = std::upper_bound(std::begin(lower_runs), end, c,
                                      [](char32_t v, const LowerRun& r) { return v < r.first; });
    if (it == std::begin(lower_runs)) return c;
    --it;
    if (c > it->last || (c - it->first) % it->stride != 0) return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

// A capital sigma at [at, at + length) is final when a cased character
// precedes it and none follows it, ignorable characters skipped both ways.
bool in_final_sigma_context(std::string_view s, const Unit& sigma) noexcept {
    std::size_t at = sigma.begin;
    SigmaClass before = SigmaClass::other;
    while (at > 0) {
        const Unit u = decode_before(s, at);
        before = sigma_class(u.code);
        if (before != SigmaClass::ignorable) break;
        at = u.begin;
    }
    if (before != SigmaClass::cased) return false;
    for (std::size_t next = sigma.begin + sigma.length; next < s.size();) {
        const Unit u = decode(s, next);
        const SigmaClass after = sigma_class(u.code);
        if (after != SigmaClass::ignorable) return after != SigmaClass::cased;
        next += u.length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string_view strip_white_space(std::string_view utf8) noexcept {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const Unit u = decode(utf8, begin);
        if (!is_white_space(u.code)) break;
        begin += u.length;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        const Unit u = decode_before(utf8, end);
        if (!is_white_space(u.code)) break;
        end = u.begin;
    }
    return utf8.substr(begin, end - begin);
}

std::string to_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Unit u = decode(utf8, at);
        if (u.code == invalid) {
            out += utf8[at];
        } else if (u.code == capital_i_dot) {
            append_utf8(out, 0x69);
            append_utf8(out, 0x307);
        } else if (u.code == capital_sigma) {
            append_utf8(out, in_final_sigma_context(utf8, u) ? final_sigma : small_sigma);
        } else {
            append_utf8(out, simple_lower(u.code));
        }
        at += u.length;
    }
    return out;
}

}  // namespace ondrivo::detail
