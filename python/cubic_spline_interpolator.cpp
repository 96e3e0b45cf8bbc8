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

PyMethodDef CubicSpline::methods[] = {
    changing<CubicSpline, "fit", fit_reading_y, Floats<"x">, FloatsReadIn<"y">>(fit_doc),
    reading<CubicSpline, "num_segments", &Core::num_segments>(num_segments_doc),
    end_of_members,
};

}  // namespace

PyObject* cubic_spline_interpolator_type() noexcept { return class_type<CubicSpline>(); }

}  // namespace ondrivo::python
