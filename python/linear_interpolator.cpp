// LinearInterpolator: the Python class over LinearCore.

#include <string>

#include "classes.hpp"
#include "core/linear_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// Class description for the piecewise linear interpolator, in the same shape as the other classes:
// core, name, constructor, docstring, repr and method table.
struct Linear {
    using Core = LinearCore;
    // Must stay equal to the "LinearInterpolator" entry in module.cpp's classes table and to the
    // prefix used by repr.
    static constexpr FixedString name = "LinearInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// The signature line with "--" and a blank line becomes __text_signature__. The empty parentheses
// match Constructor<> with no arguments.
const char* const Linear::doc =
    "LinearInterpolator()\n"
    "--\n"
    "\n"
    "Linear Interpolator\n"
    "\n"
    "A stateful interpolator that performs piecewise linear interpolation\n"
    "through data points.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `y_values` - Stored y coordinates of data points\n"
    "* `fitted` - Whether the interpolator has been fitted with data";

std::string Linear::repr(const Core& core) {
    // Unlike the least-squares repr, the unfitted form carries no parameters, since the
    // constructor takes none.
    if (!core.is_fitted()) {
        return "LinearInterpolator(not fitted)";
    }
    // The stored abscissae feed x_range_text, and they are read only after the fitted check, when
    // the core holds at least one point.
    const auto x = core.x_values();
    return "LinearInterpolator(fitted with " + count_text(core.size()) + " points, " + x_range_text(x) + ")";
}

// Worked case for the sorting note: fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0]) is stored as x = [0, 1,
// 2] and y = [0, 1, 4], the same as the example below.
constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Stores the data points for later evaluation. If x values are not sorted,\n"
    "they will be automatically sorted along with the corresponding y values.\n"
    "No pre-computation is needed for linear interpolation.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points (will be sorted if necessary)\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths\n"
    "    If x or y is empty\n"
    "\n"
    "Notes\n"
    "-----\n"
    "If x values are not in strictly increasing order, both x and y arrays\n"
    "will be automatically sorted by x values. This means the input arrays\n"
    "may be reordered, but the final interpolation remains mathematically correct.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])";

// Worked case from the example: with x = [0, 1, 2], the slopes go from [1, 3] to [2, 4], so
// interp(0.5) moves from 0.5 to 0 + 2·0.5 = 1.0.
constexpr const char update_y_doc[] =
    "update_y($self, y)\n"
    "--\n"
    "\n"
    "Replace the data values and recompute slopes\n"
    "\n"
    "Because slopes depend on both x and y values, this recomputes\n"
    "all slopes in O(n). However, the x values (and their sorted order)\n"
    "are preserved.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "y : list of float\n"
    "    New data values. Must have the same length as the original x.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted, or if the length\n"
    "    of y does not match the number of points\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
    ">>> interp(0.5)\n"
    "0.5\n"
    ">>> interp.update_y([0.0, 2.0, 6.0])\n"
    ">>> interp(0.5)\n"
    "1.0";

// Worked case from the example: inserting 1.0 into x = [0, 2, 4] splits the segment [0, 2] into
// [0, 1] and [1, 2], with slopes 1 and 3, while [2, 4] keeps slope 2. An insertion past either end
// adds one segment, so only one slope is new.
constexpr const char add_point_doc[] =
    "add_point($self, x_new, y_new)\n"
    "--\n"
    "\n"
    "Add a new data point, inserting at the correct sorted position\n"
    "\n"
    "Uses binary search to find the insertion index, then recomputes\n"
    "only the 1\u20132 affected slopes.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x_new : float\n"
    "    The new x coordinate. Must be distinct from all existing x values.\n"
    "y_new : float\n"
    "    The data value at the new point\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted\n"
    "    If x_new duplicates an existing x value\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])\n"
    ">>> interp.add_point(1.0, 1.0)\n"
    ">>> interp(0.5)\n"
    "0.5";

// Worked case with x = [0, 1, 2] and y = [0, 1, 4]: at 0.5 the slope is 1, at the inner knot 1 it
// is 3 (the right segment's slope), and at 2 or beyond it is 0.0.
constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolant at x. Order 1 is the slope\n"
    "(y[i+1] - y[i]) / (x[i+1] - x[i]) of the segment that evaluation\n"
    "selects (at an inner knot, the segment to its right), and 0.0 at and\n"
    "beyond the end knots, where the end values are held; orders 2 and up\n"
    "are 0.0.\n"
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

// Worked case with x = [0, 1, 2] and y = [0, 1, 4]: integrate(0, 2) = (0 + 1)·0.5·1 + (1 +
// 4)·0.5·1 = 3.0, integrate(2, 3) = 4·1 = 4.0 from the held end value, and integrate(2, 0) = −3.0.
constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the interpolant from a to b: from left to\n"
    "right, the held end values times the lengths outside the data, and on\n"
    "each segment's part [u, v] the trapezoid ((f(u) + f(v)) * 0.5) * (v - u).\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// The fit that takes over the converted arrays.
constexpr auto fit_taking =
    static_cast<Status (LinearCore::*)(std::vector<double>, std::vector<double>)>(&LinearCore::fit);

// The fit entry uses fit_taking rather than &Core::fit, so the converted x and y vectors are
// handed over by value. Each Floats or Float name is the keyword shown in the matching docstring
// signature.
PyMethodDef Linear::methods[] = {
    changing<Linear, "fit", fit_taking, Floats<"x">, Floats<"y">>(fit_doc),
    changing<Linear, "update_y", &Core::update_y, Floats<"y">>(update_y_doc),
    changing<Linear, "add_point", &Core::add_point, Float<"x_new">, Float<"y_new">>(add_point_doc),
    derivative_member<Linear>(derivative_doc),
    integrate_member<Linear>(integrate_doc),
    end_of_members,
};

}  // namespace

// Gives module.cpp the type to register under "LinearInterpolator", as a borrowed reference or
// null on failure.
PyObject* linear_interpolator_type() noexcept { return class_type<Linear>(); }

}  // namespace ondrivo::python
