// HermiteInterpolator: the Python class over HermiteCore.

#include <string>

#include "classes.hpp"
#include "core/hermite_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// Describes the class to the shared templates: core type, Python name, a constructor without
// parameters, docstring, repr text and method table.
struct Hermite {
    using Core = HermiteCore;
    static constexpr FixedString name = "HermiteInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// The part before "--" and the blank line is CPython's text signature, which inspect reports as
// the signature; the rest is the docstring shown by help().
const char* const Hermite::doc =
    "HermiteInterpolator()\n"
    "--\n"
    "\n"
    "Hermite Polynomial Interpolator";

// Takes the core as const, so building the text cannot change the fit; an unfitted instance reads
// "HermiteInterpolator(not fitted)".
std::string Hermite::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "HermiteInterpolator(not fitted)";
    }
    return "HermiteInterpolator(fitted with " + count_text(core.size()) + " points and derivatives)";
}

constexpr const char fit_doc[] =
    "fit($self, x, y, dy)\n"
    "--\n"
    "\n";

constexpr const char get_coefficients_doc[] =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

// Order 2n gives 0.0 because n points with n derivatives set 2n conditions, so the polynomial's
// degree is at most 2n - 1; with n = 3 the sixth derivative is zero.
constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the Hermite polynomial at x: the generalized\n"
    "Horner scheme over its Newton form on the doubled nodes, the nested\n"
    "evaluation carrying the Taylor terms d[j] = p^(j)(x) / j! along; the\n"
    "derivative is order! * d[order], and 0.0 from order 2n on.\n"
    "\n"
    "x is taken as in a call: a float gives a float, a list or another\n"
    "sequence of floats a list, a one-dimensional float64 NumPy array a new\n"
    "array. order is an int >= 0; order 0 gives the values themselves, bit\n"
    "for bit.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted, or x is of no accepted kind\n"
    "TypeError\n"
    "    If order is not an int\n"
    "OverflowError\n"
    "    If order is negative";

// n Gauss-Legendre points are exact up to degree 2n - 1, the Hermite polynomial's highest degree.
constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the Hermite polynomial from a to b:\n"
    "Gauss-Legendre with n points, exact for the polynomial up to rounding.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// Each converter list follows its core operation's parameter order and the names in the matching
// text signature; end_of_members must stay last.
PyMethodDef Hermite::methods[] = {
    changing<Hermite, "fit", &Core::fit, Floats<"x">, Floats<"y">, Floats<"dy">>(fit_doc),
    reading<Hermite, "get_coefficients", &Core::coefficients_checked>(get_coefficients_doc),
    derivative_member<Hermite>(derivative_doc),
    integrate_member<Hermite>(integrate_doc),
    end_of_members,
};

}  // namespace

// The only name here with external linkage.
PyObject* hermite_interpolator_type() noexcept { return class_type<Hermite>(); }

}  // namespace ondrivo::python
