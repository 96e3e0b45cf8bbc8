// QuadraticInterpolator: the Python class over QuadraticCore.

#include <string>

#include "classes.hpp"
#include "core/quadratic_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// Bundle of static members that the class templates read by name: the core type, the Python name,
// the constructor spec, doc, repr and the method table. It holds no data of its own, and
// QuadraticInterpolator() takes no arguments because Constructor<> lists none.
struct Quadratic {
    using Core = QuadraticCore;
    static constexpr FixedString name = "QuadraticInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// The first line up to "--\n\n" is CPython's text-signature form, which inspect shows as the call
// signature; the text after it becomes __doc__.
const char* const Quadratic::doc =
    "QuadraticInterpolator()\n"
    "--\n"
    "\n"
    "Piecewise Quadratic Interpolator\n"
    "\n"
    "A stateful interpolator that performs piecewise quadratic interpolation\n"
    "using overlapping triplets of data points.\n"
    "\n"
    "Coefficients are pre-computed at fit time and stored in one flat array\n"
    "of doubles for cache-friendly access during evaluation.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `coefficients` - Pre-computed (a, b, c) per segment, flat layout [a0,b0,c0, a1,b1,c1, ...]\n"
    "* `fitted` - Whether the interpolator has been fitted";

// The unfitted branch returns the fixed text before x_values is read, so the data are only touched
// once is_fitted() holds.
std::string Quadratic::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "QuadraticInterpolator(not fitted)";
    }
    const auto x = core.x_values();
    // The count and the range come from the same x, giving a text like
    // "QuadraticInterpolator(fitted with N points, " then x_range_text's output and ")".
    return "QuadraticInterpolator(fitted with " + count_text(x.size()) + " points, " + x_range_text(x) + ")";
}

// The "$self" in the signature line marks the bound instance, so inspect shows fit(x, y) on an
// instance.
constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Pre-computes quadratic coefficients for all segments at fit time,\n"
    "enabling O(log n) evaluation via binary search + direct lookup.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points (must be strictly increasing)\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths\n"
    "    If fewer than 3 data points are provided\n"
    "    If x values are not strictly increasing";

// The fit that reads y where it lies (a float64 array in place).
constexpr auto fit_reading_y = static_cast<Status (QuadraticCore::*)(std::vector<double>, std::span<const double>)>(
    &QuadraticCore::fit);

constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolant at x: that of the parabola\n"
    "a + b x + c x^2 that evaluation selects for x, (2c) * x + b, then 2c,\n"
    "and 0.0 from order 3 on.\n"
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

constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the interpolant from a to b: from left to\n"
    "right, each selected parabola p over its part [u, v] of [a, b] (the end\n"
    "parabolas continued), ((c/3 * h + p'(u) * 0.5) * h + p(u)) * h with\n"
    "h = v - u.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// fit is bound through fit_reading_y: QuadraticCore::fit is overloaded, and the static_cast picks
// the (vector, span) form so the member pointer has a single type. x arrives as Floats and y as
// FloatsReadIn for the span. The table ends with end_of_members because CPython walks a
// PyMethodDef array until a zero entry.
PyMethodDef Quadratic::methods[] = {
    changing<Quadratic, "fit", fit_reading_y, Floats<"x">, FloatsReadIn<"y">>(fit_doc),
    derivative_member<Quadratic>(derivative_doc),
    integrate_member<Quadratic>(integrate_doc),
    end_of_members,
};

}  // namespace

// This is the only function outside the anonymous namespace, so it is how other units reach this
// class; everything above keeps internal linkage.
PyObject* quadratic_interpolator_type() noexcept { return class_type<Quadratic>(); }

}  // namespace ondrivo::python
