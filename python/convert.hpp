// Arguments in and results out: the one argument binder, the conversions of
// Python objects into what the cores take (float, list of floats, count,
// flag, text), the parameters of a method as types that name their
// conversion, and the conversion of the cores' results back into Python
// objects.
//
// Every function here runs with the GIL held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/core_trait.hpp"
#include "ref.hpp"

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// Names as template arguments

// A text fixed at compile time, usable as a template argument: a method's
// name, a parameter's name, a text default.
template <std::size_t N>
struct FixedString {
    char text[N];
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit on purpose
    constexpr operator std::string_view() const { return {text, N - 1}; }    // NOLINT: implicit on purpose
};

template <std::size_t A, std::size_t B>
constexpr FixedString<A + B - 1> concat(const FixedString<A>& a, const FixedString<B>& b) {
    char joined[A + B - 1] = {};
    std::copy_n(a.text, A - 1, joined);
    std::copy_n(b.text, B, joined + A - 1);
    return FixedString<A + B - 1>(joined);
}

// ---------------------------------------------------------------------------
// Argument binding

inline constexpr std::size_t max_params = 8;

// The parameters of one method or slot. The first `positional` can be
// given by position or by keyword, the rest by keyword only (as after a
// bare `*` in a Python signature); the first `required` have no default,
// and every keyword-only parameter has one. The callable's text for the
// binding errors, "{class_name}.{method}()", is composed only when one is
// raised.
struct Signature {
    const char* class_name;             // "LinearInterpolator"
    const char* method;                 // "fit", "__new__", "__call__"
    std::span<const char* const> names;  // in order
    std::size_t required;
    std::size_t positional;  // <= names.size(), >= required
};

// The arguments bound to a signature, borrowed from the caller; null for an
// optional parameter that was not given.
using Bound = std::array<PyObject*, max_params>;

// Binds METH_FASTCALL | METH_KEYWORDS arguments, or the tuple and dict of
// the new and call slots. False with the binding TypeError set on failure.
bool bind_vector(const Signature& sig, Bound& out, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
bool bind_tuple(const Signature& sig, Bound& out, PyObject* args, PyObject* kwargs);

// ---------------------------------------------------------------------------
// Conversions
//
// Each takes a borrowed object and gives false with the Python exception set
// when the object does not convert.

// Float: an exact float read directly, a complex number refused with
// TypeError, anything else through the float protocol.
bool to_double(PyObject* obj, double& out) noexcept;

// List of floats: str refused, the sequence check, capacity reserved for the
// reported length (an ordinary failure to report it is dropped), items
// converted in iteration order; `out` is left empty on failure. Only
// std::bad_alloc escapes.
bool to_doubles(PyObject* obj, std::vector<double>& out);

// List of floats for an operation that only reads it: an exact
// one-dimensional, contiguous float64 ndarray is read in place (the array
// kept alive meanwhile), anything else converted as above into `owned`.
// Only for a method's last parameter: no Python code may run between the
// conversion and the operation, or it could resize the array under the view.
struct FloatsIn {
    std::span<const double> view;
    std::vector<double> owned;
    PyRef array;
    operator std::span<const double>() const noexcept {  // NOLINT: implicit on purpose
        return array ? view : std::span<const double>(owned);
    }
};
bool to_doubles_in(PyObject* obj, FloatsIn& out);

// Count: an int (or subclass) read directly, anything else through
// __index__; negative or beyond the size type: OverflowError.
bool to_count(PyObject* obj, std::size_t& out) noexcept;

// Flag: exactly bool, or NumPy's boolean scalar; nothing else.
bool to_flag(PyObject* obj, bool& out) noexcept;

// Text: a str or str subclass, as UTF-8. Only std::bad_alloc escapes.
bool to_text(PyObject* obj, std::string& out);

// Any object, borrowed as it is.
inline bool to_object(PyObject* obj, PyObject*& out) noexcept {
    out = obj;
    return true;
}

// Replaces a pending exception of exact type TypeError by
// TypeError("argument '{name}': {message}") with the same __cause__.
void wrap_type_error(const char* name) noexcept;

// ---------------------------------------------------------------------------
// Parameters

namespace detail {
template <class F>
struct converted;
template <class T>
struct converted<bool (*)(PyObject*, T&)> {
    using type = T;
};
template <class T>
struct converted<bool (*)(PyObject*, T&) noexcept> {
    using type = T;
};
}  // namespace detail

// The default of a parameter whose type's own default value is it (a type
// that cannot be a template argument itself).
struct ValueInitialized {};
inline constexpr ValueInitialized value_initialized{};

namespace detail {
template <class T, class Fallback>
T default_value(const Fallback& fallback) {
    if constexpr (std::is_same_v<Fallback, ValueInitialized>) {
        return T{};
    } else {
        return T(fallback);
    }
}
}  // namespace detail

// One parameter: its name, its conversion, and its default when it has one.
// A failed conversion's TypeError is wrapped with the parameter's name.
template <auto convert, FixedString name_text, auto... fallback>
struct Param {
    static_assert(sizeof...(fallback) <= 1);
    using type = typename detail::converted<decltype(convert)>::type;
    static constexpr const char* name = name_text.text;
    static constexpr bool required = sizeof...(fallback) == 0;
    static constexpr bool keyword_only = false;

    // `obj` is null for an optional parameter that was not given.
    static bool get(PyObject* obj, type& out) {
        if constexpr (!required) {
            if (obj == nullptr) {
                out = detail::default_value<type>(fallback...);
                return true;
            }
        }
        if (!convert(obj, out)) {
            wrap_type_error(name);
            return false;
        }
        return true;
    }
};

// A default of a Float parameter, held as the bits of the double, which
// compilers take as a template argument where they take no double itself.
struct FloatDefault {
    std::uint64_t bits;
    constexpr FloatDefault(double value) : bits(std::bit_cast<std::uint64_t>(value)) {}  // NOLINT: implicit on purpose
    constexpr explicit operator double() const { return std::bit_cast<double>(bits); }
};

template <FixedString name, FloatDefault... fallback>
using Float = Param<&to_double, name, fallback...>;
template <FixedString name>
using Floats = Param<&to_doubles, name>;
template <FixedString name>
using FloatsReadIn = Param<&to_doubles_in, name>;
template <FixedString name, auto... fallback>
using Count = Param<&to_count, name, fallback...>;
template <FixedString name, auto... fallback>
using Flag = Param<&to_flag, name, fallback...>;
template <FixedString name, auto... fallback>
using Text = Param<&to_text, name, fallback...>;
template <FixedString name>
using Object = Param<&to_object, name>;

// A parameter given by keyword only; it must have a default, and it comes
// after every parameter that can be given by position.
template <class P>
struct KeywordOnly : P {
    static_assert(!P::required, "a keyword-only parameter has a default");
    static constexpr bool keyword_only = true;
};

// The signature of a member with these parameters.
template <class Class, FixedString method, class... Params>
struct SignatureOf {
    static_assert(sizeof...(Params) <= max_params);
    static constexpr std::array<const char*, sizeof...(Params)> names = {Params::name...};
    static constexpr std::size_t required = (std::size_t{0} + ... + std::size_t{Params::required});
    static constexpr std::size_t positional = (std::size_t{0} + ... + std::size_t{!Params::keyword_only});
    static constexpr std::array<bool, sizeof...(Params)> keyword_only = {Params::keyword_only...};
    static_assert(std::is_sorted(keyword_only.begin(), keyword_only.end()),
                  "keyword-only parameters come after the positional ones");
    static constexpr Signature value{Class::name.text, method.text, names, required, positional};
};

// Converts the bound arguments in parameter order; the first failure stops.
template <class... Params>
bool convert_all(const Bound& bound, typename Params::type&... out) {
    std::size_t i = 0;
    return (Params::get(bound[i++], out) && ...);
}

// ---------------------------------------------------------------------------
// Results

// Raises a core failure's message as ValueError; returns null.
PyObject* raise_value_error(std::string_view message) noexcept;
// A new str from UTF-8 text.
PyObject* text(std::string_view utf8) noexcept;
// A new list of floats of the same length and order.
PyObject* list_of_floats(std::span<const double> values) noexcept;
// "x range: [{first}, {last}]" of ascending abscissae, two decimals each,
// for the representation texts.
std::string x_range_text(std::span<const double> x);
// The text of Python's repr of the float. Only std::bad_alloc escapes.
std::string float_repr(double value);

// A core operation's result as a new Python object, or null with the
// exception set: None for a Status, the value of a Result, a float for a
// double, an int for a count, a list for doubles; a Python object (a new
// reference or null) passes as it is.
PyObject* to_python(Status status) noexcept;
inline PyObject* to_python(double value) noexcept { return PyFloat_FromDouble(value); }
inline PyObject* to_python(std::size_t count) noexcept { return PyLong_FromSize_t(count); }
inline PyObject* to_python(std::span<const double> values) noexcept { return list_of_floats(values); }
inline PyObject* to_python(PyObject* object) noexcept { return object; }
template <class T>
PyObject* to_python(Result<T> result) noexcept {
    if (!result) {
        return raise_value_error(result.message());
    }
    return to_python(result.value());
}

}  // namespace ondrivo::python
