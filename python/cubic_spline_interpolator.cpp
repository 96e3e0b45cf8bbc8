// CubicSplineInterpolator: the Python class over CubicSplineCore, its end
// conditions chosen by the keyword-only bc_type.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "classes.hpp"
#include "core/cubic_spline_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// ---------------------------------------------------------------------------
// bc_type: the text or pair given, and the condition in force as Python
// gives it back

constexpr const char bc_type_refused[] =
    "bc_type must be 'not-a-knot', 'natural', 'clamped', 'periodic' or a pair (left, right) of "
    "'not-a-knot', 'natural', 'clamped' or (order, value) with order 1 or 2";

bool refuse_bc_type() noexcept {
    raise_text(PyExc_ValueError, bc_type_refused);
    return false;
}

// One end named by text: 'not-a-knot', 'natural' (second derivative 0.0),
// 'clamped' (first derivative 0.0); false for any other text.
bool named_end(PyObject* name, SplineEnd& out) noexcept {
    if (PyUnicode_CompareWithASCIIString(name, "not-a-knot") == 0) {
        out = {SplineEndKind::not_a_knot, 0.0};
    } else if (PyUnicode_CompareWithASCIIString(name, "natural") == 0) {
        out = {SplineEndKind::second_derivative, 0.0};
    } else if (PyUnicode_CompareWithASCIIString(name, "clamped") == 0) {
        out = {SplineEndKind::first_derivative, 0.0};
    } else {
        return false;
    }
    return true;
}

// The order of an (order, value) end: an int (not a bool), 1 or 2.
bool derivative_order(PyObject* order, SplineEndKind& out) noexcept {
    if (!PyLong_Check(order) || PyBool_Check(order)) {
        return false;
    }
    int overflow = 0;
    const long value = PyLong_AsLongAndOverflow(order, &overflow);
    if (value == 1 || value == 2) {
        out = value == 1 ? SplineEndKind::first_derivative : SplineEndKind::second_derivative;
        return true;
    }
    PyErr_Clear();  // -1 with an error can only be an overflow, reported by `overflow`
    return false;
}

// One end of a pair: a name, or (order, value) as a tuple or list of two.
// False with the ValueError set, or with an exception that a failed float
// conversion may not discard (MemoryError, KeyboardInterrupt).
bool pair_end(PyObject* item, SplineEnd& out) {
    if (PyUnicode_Check(item)) {
        return named_end(item, out) || refuse_bc_type();
    }
    if (!(PyTuple_Check(item) || PyList_Check(item)) || PySequence_Fast_GET_SIZE(item) != 2) {
        return refuse_bc_type();
    }
    // Owned: the value's __float__ may change a list under us.
    PyRef order = PyRef::borrow(PySequence_Fast_GET_ITEM(item, 0));
    PyRef value = PyRef::borrow(PySequence_Fast_GET_ITEM(item, 1));
    SplineEnd end;
    if (!derivative_order(order.get(), end.kind)) {
        return refuse_bc_type();
    }
    if (!to_double(value.get(), end.value)) {
        return clear_if_discardable() && refuse_bc_type();
    }
    out = end;
    return true;
}

// bc_type: a name for both ends ('periodic' among them), or a pair
// (left, right) as a tuple or list of two ends.
bool to_spline_ends(PyObject* obj, SplineEnds& out) {
    if (PyUnicode_Check(obj)) {
        if (PyUnicode_CompareWithASCIIString(obj, "periodic") == 0) {
            out = {{SplineEndKind::periodic, 0.0}, {SplineEndKind::periodic, 0.0}};
            return true;
        }
        SplineEnd end;
        if (!named_end(obj, end)) {
            return refuse_bc_type();
        }
        out = {end, end};
        return true;
    }
    if (!(PyTuple_Check(obj) || PyList_Check(obj)) || PySequence_Fast_GET_SIZE(obj) != 2) {
        return refuse_bc_type();
    }
    PyRef left_item = PyRef::borrow(PySequence_Fast_GET_ITEM(obj, 0));
    PyRef right_item = PyRef::borrow(PySequence_Fast_GET_ITEM(obj, 1));
    SplineEnds ends;
    if (!pair_end(left_item.get(), ends.left) || !pair_end(right_item.get(), ends.right)) {
        return false;
    }
    out = ends;
    return true;
}

bool is_positive_zero(double value) noexcept { return std::bit_cast<std::uint64_t>(value) == 0; }

// The name of an end that has one: 'not-a-knot', 'natural' for a second
// derivative of +0.0, 'clamped' for a first derivative of +0.0, 'periodic';
// null for any other derivative.
const char* end_name(const SplineEnd& end) noexcept {
    switch (end.kind) {
        case SplineEndKind::not_a_knot:
            return "not-a-knot";
        case SplineEndKind::periodic:
            return "periodic";
        case SplineEndKind::second_derivative:
            return is_positive_zero(end.value) ? "natural" : nullptr;
        case SplineEndKind::first_derivative:
            return is_positive_zero(end.value) ? "clamped" : nullptr;
    }
    return nullptr;
}

int end_order(const SplineEnd& end) noexcept { return end.kind == SplineEndKind::first_derivative ? 1 : 2; }

// One end as Python gives it back: its name, or (order, value). New reference.
PyObject* end_object(const SplineEnd& end) noexcept {
    if (const char* name = end_name(end)) {
        return PyUnicode_FromString(name);
    }
    return Py_BuildValue("(id)", end_order(end), end.value);
}

// The condition in force: one name when both ends have the same name, else
// the pair (left, right). New reference.
PyObject* bc_type_of(const CubicSplineCore& core) noexcept {
    const SplineEnds& ends = core.ends();
    const char* left = end_name(ends.left);
    const char* right = end_name(ends.right);
    if (left != nullptr && right != nullptr && std::string_view(left) == right) {
        return PyUnicode_FromString(left);
    }
    PyRef left_object = PyRef::steal(end_object(ends.left));
    if (!left_object) {
        return nullptr;
    }
    PyRef right_object = PyRef::steal(end_object(ends.right));
    if (!right_object) {
        return nullptr;
    }
    return PyTuple_Pack(2, left_object.get(), right_object.get());
}

// The text of repr(bc_type_of(...)), composed without Python objects (by
// appending: GCC 12 warns falsely on chains of string additions here).
void append_end_repr(std::string& out, const SplineEnd& end) {
    if (const char* name = end_name(end)) {
        out.append("'").append(name).append("'");
        return;
    }
    out.append(end_order(end) == 1 ? "(1, " : "(2, ").append(float_repr(end.value)).append(")");
}

std::string bc_type_repr(const SplineEnds& ends) {
    const char* left = end_name(ends.left);
    const char* right = end_name(ends.right);
    std::string out;
    if (left != nullptr && right != nullptr && std::string_view(left) == right) {
        out.append("'").append(left).append("'");
        return out;
    }
    out.append("(");
    append_end_repr(out, ends.left);
    out.append(", ");
    append_end_repr(out, ends.right);
    out.append(")");
    return out;
}

Result<CubicSplineCore> make_spline(SplineEnds ends) { return CubicSplineCore::create(ends); }

using BcType = KeywordOnly<Param<&to_spline_ends, "bc_type", value_initialized>>;

// ---------------------------------------------------------------------------
// The class

struct CubicSpline {
    using Core = CubicSplineCore;
    static constexpr FixedString name = "CubicSplineInterpolator";
    using New = Constructor<&make_spline, BcType>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
    static PyGetSetDef properties[];
};

const char* const CubicSpline::doc =
    "CubicSplineInterpolator(*, bc_type='not-a-knot')\n"
    "--\n"
    "\n"
    "Cubic Spline Interpolator, Not-a-Knot by Default\n"
    "\n"
    "A stateful interpolator that pre-computes cubic spline segments\n"
    "for smooth C\u00b2 continuous interpolation.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "bc_type : str or pair, keyword only\n"
    "    The end conditions. 'not-a-knot' (the default): the third derivative\n"
    "    is continuous across the second and the second-to-last knots.\n"
    "    'natural': the second derivative is 0 at both ends. 'clamped': the\n"
    "    first derivative is 0 at both ends. 'periodic': the value, first and\n"
    "    second derivatives match across the period x[-1] - x[0]; the fit\n"
    "    needs y[0] == y[-1], and queries outside the data wrap into the\n"
    "    period. A pair (left, right), each 'not-a-knot', 'natural',\n"
    "    'clamped' or (order, value): the first (order 1) or second (order 2)\n"
    "    derivative given at that end.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If bc_type is none of these\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `bc_type` - The end conditions in force (read only)\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `segments` - Pre-computed cubic polynomial segments\n"
    "* `fitted` - Whether the interpolator has been fitted";

std::string CubicSpline::repr(const Core& core) {
    // Any condition but the default is shown first.
    std::string head = "CubicSplineInterpolator(";
    if (core.ends() != SplineEnds{}) {
        head += "bc_type=" + bc_type_repr(core.ends()) + ", ";
    }
    if (!core.is_fitted()) {
        return head + "not fitted)";
    }
    const auto x = core.x_values();
    return head + "fitted with " + count_text(x.size()) + " points, " + count_text(core.segments().size()) +
           " segments, " + x_range_text(x) + ")";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Computes the cubic spline segments under the end conditions of\n"
    "bc_type. Not-a-knot boundary conditions are the default: third\n"
    "derivative is continuous across the second and the second-to-last\n"
    "knots. A periodic spline needs y[0] == y[-1].\n"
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
    "    If bc_type is 'periodic' and y[0] != y[-1]\n"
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
    "order 4 on. A periodic spline first moves x outside the data into the\n"
    "period, x[0] + fmod(x - x[0], P) (plus P when negative) with\n"
    "P = x[-1] - x[0]; +-inf give NaN there.\n"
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
    "A periodic spline integrates beyond the data as the part up to the end\n"
    "of a's period, the whole periods times the integral over one period,\n"
    "and the part of b's period; a bound at +-inf gives NaN.\n"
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

constexpr const char bc_type_doc[] =
    "The end conditions in force: 'not-a-knot', 'natural', 'clamped' or\n"
    "'periodic' when both ends have that one, else the pair (left, right) of\n"
    "'not-a-knot', 'natural', 'clamped' and (order, value). Passed back to\n"
    "the constructor, it makes the same spline.";

PyGetSetDef CubicSpline::properties[] = {
    property<CubicSpline, "bc_type", &bc_type_of>(bc_type_doc),
    end_of_properties,
};

}  // namespace

PyObject* cubic_spline_interpolator_type() noexcept { return class_type<CubicSpline>(); }

}  // namespace ondrivo::python
