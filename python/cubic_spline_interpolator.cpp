// CubicSplineInterpolator: the Python class over CubicSplineCore.

#include <string>

#include "classes.hpp"
#include "core/cubic_spline_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

struct CubicSpline {
    using Core = CubicSplineCore;
    static constexpr FixedString name = "CubicSplineInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

const char* const CubicSpline::doc =
    "CubicSplineInterpolator()\n"
    "--\n"
    "\n"
    "Not-a-Knot Cubic Spline Interpolator\n"
    "\n"
    "A stateful interpolator that pre-computes cubic spline segments\n"
    "for smooth C\u00b2 continuous interpolation.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `segments` - Pre-computed cubic polynomial segments\n"
    "* `fitted` - Whether the interpolator has been fitted";

std::string CubicSpline::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "CubicSplineInterpolator(not fitted)";
    }
    const auto x = core.x_values();
    return "CubicSplineInterpolator(fitted with " + count_text(x.size()) + " points, " +
           count_text(core.segments().size()) + " segments, " + x_range_text(x) + ")";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Computes the not-a-knot cubic spline segments. Not-a-knot boundary conditions\n"
    "are used: third derivative is continuous across the second and the\n"
    "second-to-last knots.\n"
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
    "    If fewer than 2 data points are provided\n"
    "    If x values are not strictly increasing\n"
    "\n"
    "Notes\n"
    "-----\n"
    "The spline segments are computed using the Thomas algorithm to solve\n"
    "the tridiagonal system for second derivatives, which is O(n) efficient.";

constexpr const char num_segments_doc[] =
    "num_segments($self)\n"
    "--\n"
    "\n"
    "Get the number of spline segments\n"
    "\n"
    "Returns\n"
    "-------\n"
    "int\n"
    "    Number of cubic polynomial segments (n_points - 1)\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// The fit that reads y where it lies (a float64 array in place).
constexpr auto fit_reading_y = static_cast<Status (CubicSplineCore::*)(std::vector<double>, std::span<const double>)>(
    &CubicSplineCore::fit);

constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the spline at x: that of the piece\n"
    "a + b t + c t^2 + d t^3, t = x - x[i], that evaluation selects for x:\n"
    "((3d) * t + 2c) * t + b, then (6d) * t + 2c, then 6d, and 0.0 from\n"
    "order 4 on.\n"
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
    "The definite integral of the spline from a to b: from left to right,\n"
    "each selected piece (the end pieces continued) over its part [u, v] of\n"
    "[a, b], F(v - x[i]) - F(u - x[i]) with\n"
    "F(t) = ((((d * 0.25) * t + c/3) * t + b * 0.5) * t + a) * t.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

PyMethodDef CubicSpline::methods[] = {
    changing<CubicSpline, "fit", fit_reading_y, Floats<"x">, FloatsReadIn<"y">>(fit_doc),
    reading<CubicSpline, "num_segments", &Core::num_segments>(num_segments_doc),
    derivative_member<CubicSpline>(derivative_doc),
    integrate_member<CubicSpline>(integrate_doc),
    end_of_members,
};

}  // namespace

PyObject* cubic_spline_interpolator_type() noexcept { return class_type<CubicSpline>(); }

}  // namespace ondrivo::python
