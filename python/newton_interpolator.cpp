// NewtonInterpolator: the Python class over NewtonCore.

#include <string>

#include "classes.hpp"
#include "core/newton_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// Class description for the divided-difference interpolator, passed to class_type as its template
// argument like the other classes.
struct Newton {
    using Core = NewtonCore;
    // Kept equal to the "NewtonInterpolator" entry in module.cpp's classes table and to the repr
    // prefix.
    static constexpr FixedString name = "NewtonInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// The leading signature line with "--" gives the class its __text_signature__. The empty
// parentheses agree with Constructor<>, which takes no arguments.
const char* const Newton::doc =
    "NewtonInterpolator()\n"
    "--\n"
    "\n"
    "Newton Divided Differences Interpolator\n"
    "\n"
    "A stateful interpolator that pre-computes divided difference coefficients\n"
    "for efficient repeated evaluation.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `coefficients` - Pre-computed divided difference coefficients\n"
    "* `fitted` - Whether the interpolator has been fitted";

std::string Newton::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "NewtonInterpolator(not fitted)";
    }
    // The fitted form reports only the point count, with no x range as in LinearInterpolator's
    // repr.
    return "NewtonInterpolator(fitted with " + count_text(core.size()) + " points)";
}

// Worked case: x = [0, 1, 2] and y = [0, 1, 4] give the coefficients [0, 1, 1], since f[x0,x1] =
// 1, f[x1,x2] = 3 and f[x0,x1,x2] = (3 − 1)/2. The polynomial is then 0 + 1·x + 1·x(x − 1) = x².
constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Computes and stores the divided difference coefficients for the Newton\n"
    "polynomial. This allows for efficient repeated evaluation.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths or if either is empty\n"
    "\n"
    "Notes\n"
    "-----\n"
    "The divided differences are computed once during fitting, making\n"
    "subsequent evaluations more efficient than Lagrange interpolation.";

// x\u2080 is x with a subscript 0; x\u1d62\u208b\u2081 is x with the
// subscript i-1.
constexpr const char get_coefficients_doc[] =
    "get_coefficients($self)\n"
    "--\n"
    "\n"
    "Get the Newton polynomial divided difference coefficients\n"
    "\n"
    "Returns\n"
    "-------\n"
    "list of float\n"
    "    Divided difference coefficients [f[x\u2080], f[x\u2080,x\u2081], f[x\u2080,x\u2081,x\u2082], ...]\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted\n"
    "\n"
    "Notes\n"
    "-----\n"
    "The i-th coefficient multiplies the term (x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081)";

// Worked case with the three points that give x²: order 1 at 3.0 gives 6.0 and order 2 gives 2! ·
// d[2] = 2.0. Order 3 equals n, so it gives 0.0.
constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the Newton polynomial at x: the generalized\n"
    "Horner scheme, the nested evaluation carrying the Taylor terms\n"
    "d[j] = p^(j)(x) / j! along; the derivative is order! * d[order], and\n"
    "0.0 from order n on.\n"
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

// ceil(n / 2) = m points integrate exactly up to degree 2m − 1, which covers the degree n − 1 of
// the polynomial. For n = 3, m = 2 is exact to degree 3, so x² from 0 to 2 gives 8/3.
constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the Newton polynomial from a to b:\n"
    "Gauss-Legendre with ceil(n / 2) points, exact for the polynomial up to\n"
    "rounding.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// There is no get_degree or r_squared entry here. The derivative and integrate entries come from
// the same shared builders as in the other classes, with only the docstrings differing.
PyMethodDef Newton::methods[] = {
    changing<Newton, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    reading<Newton, "get_coefficients", &Core::coefficients_checked>(get_coefficients_doc),
    derivative_member<Newton>(derivative_doc),
    integrate_member<Newton>(integrate_doc),
    end_of_members,
};

}  // namespace

// Registered by module.cpp under "NewtonInterpolator". The result is borrowed, and null signals a
// failed import.
PyObject* newton_interpolator_type() noexcept { return class_type<Newton>(); }

}  // namespace ondrivo::python
