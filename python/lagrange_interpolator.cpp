// LagrangeInterpolator: the Python class over LagrangeCore.

#include <string>

#include "classes.hpp"
#include "core/lagrange_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// Same shape as the Hermite description; the repr names the barycentric form whether fitted or
// not.
struct Lagrange {
    using Core = LagrangeCore;
    static constexpr FixedString name = "LagrangeInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// Only a text signature with no description, so help() shows just LagrangeInterpolator().
const char* const Lagrange::doc =
    "LagrangeInterpolator()\n"
    "--\n"
    "\n";

// Before any fit this gives "LagrangeInterpolator(barycentric, not fitted)"; afterwards the count
// comes from core.size().
std::string Lagrange::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "LagrangeInterpolator(barycentric, not fitted)";
    }
    return "LagrangeInterpolator(barycentric, fitted with " + count_text(core.size()) + " points)";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char update_y_doc[] =
    "update_y($self, y)\n"
    "--\n"
    "\n";

// The parameter names here must match the Float<"x_new"> and Float<"y_new"> converters, since both
// can be given by keyword.
constexpr const char add_point_doc[] =
    "add_point($self, x_new, y_new)\n"
    "--\n"
    "\n";

// Order n gives 0.0 because n points fix a polynomial of degree at most n - 1; with 4 points the
// fourth derivative is zero.
constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolating polynomial at x: the\n"
    "barycentric formula differentiated through divided differences\n"
    "(Schneider and Werner), taken about the node nearest to x so that no\n"
    "digits cancel next to a node; at a node, the node formula\n"
    "p'(x[i]) = sum over j != i of (w[j] / (x[i] - x[j])) (y[j] - y[i]) / w[i].\n"
    "The derivative is order! * D[order], and 0.0 from order n on.\n"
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

// ceil(n / 2) points are exact up to degree 2 * ceil(n / 2) - 1, which is at least n - 1: with n =
// 5, three points cover degree 5 against the polynomial's 4.
constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the interpolating polynomial from a to b:\n"
    "Gauss-Legendre with ceil(n / 2) points on the values, exact for the\n"
    "polynomial up to rounding.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// add_point converts two single floats (Float) where fit and update_y convert whole sequences
// (Floats).
PyMethodDef Lagrange::methods[] = {
    changing<Lagrange, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    changing<Lagrange, "update_y", &Core::update_y, Floats<"y">>(update_y_doc),
    changing<Lagrange, "add_point", &Core::add_point, Float<"x_new">, Float<"y_new">>(add_point_doc),
    derivative_member<Lagrange>(derivative_doc),
    integrate_member<Lagrange>(integrate_doc),
    end_of_members,
};

}  // namespace

// Gives the module its way to reach the type object.
PyObject* lagrange_interpolator_type() noexcept { return class_type<Lagrange>(); }

}  // namespace ondrivo::python
