// StepInterpolator: the Python class over StepCore, its kind chosen by
// text.

#include <span>
#include <string>
#include <utility>

#include "classes.hpp"
#include "core/step_core.hpp"
#include "ndarray.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// The kind is named by text: 'previous', 'next' or 'nearest', exactly.
Result<StepCore> make_step(std::string kind) {
    // Called by Constructor::create with the converted kind text, which is 'previous' when no kind
    // is given; the Status returned at the end becomes the ValueError raised by __new__, before
    // any instance is allocated.
    if (kind == "previous") {
        return StepCore(StepKind::previous);
    }
    if (kind == "next") {
        return StepCore(StepKind::next);
    }
    if (kind == "nearest") {
        return StepCore(StepKind::nearest);
    }
    return Status::fixed("kind must be 'previous', 'next' or 'nearest'");
}

// Maps the enum back to the exact words that make_step accepts, so the repr and the kind property
// show the text that would recreate this core.
const char* kind_name(StepKind kind) noexcept {
    switch (kind) {
        case StepKind::previous:
            return "previous";
        case StepKind::next:
            return "next";
        case StepKind::nearest:
            return "nearest";
    }
    // Each of the three enumerators returns inside the switch; this line gives every other value
    // of the enum a text, so the function returns on every path.
    return "previous";
}

// The kind property: a new str.
PyObject* kind_of(const StepCore& core) noexcept { return PyUnicode_FromString(kind_name(core.kind())); }

// The class description read by class_type. It has a properties table, so properties_slot adds a
// Py_tp_getset slot for it.
struct Step {
    using Core = StepCore;
    // Joined after "builtins." to form the type's qualified name in its PyType_Spec.
    static constexpr FixedString name = "StepInterpolator";
    using New = Constructor<&make_step, Text<"kind", FixedString("previous")>>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
    static PyGetSetDef properties[];
};

// The lines before "--" follow CPython's docstring convention that gives the class its text
// signature.
const char* const Step::doc =
    "StepInterpolator(kind='previous')\n"
    "--\n"
    "\n"
    "Step (Piecewise Constant) Interpolator\n"
    "\n"
    "A stateful interpolator that holds the value of one knot on each side\n"
    "of it: with kind 'previous' the value of the largest knot <= x, with\n"
    "'next' that of the smallest knot >= x, with 'nearest' that of the\n"
    "closest knot, and exactly midway between two knots (x at or above\n"
    "their rounded midpoint) that of the larger one. Outside the data the\n"
    "end values are held; a NaN query gives NaN. One point is a constant.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "kind : str\n"
    "    'previous' (the default), 'next' or 'nearest'\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If kind is another text\n"
    "TypeError\n"
    "    If kind is not a str\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `kind` - 'previous', 'next' or 'nearest' (read only)\n"
    "* `x_values` - Stored x coordinates of data points, sorted\n"
    "* `y_values` - Stored y coordinates of data points\n"
    "* `fitted` - Whether the interpolator has been fitted with data";

// Runs under the shared use that repr_entry takes. For example, an unfitted default instance gives
// "StepInterpolator(kind='previous', not fitted)".
std::string Step::repr(const Core& core) {
    const std::string head = std::string("StepInterpolator(kind='") + kind_name(core.kind()) + "', ";
    if (!core.is_fitted()) {
        return head + "not fitted)";
    }
    return head + "fitted with " + count_text(core.size()) + " points, " + x_range_text(core.x_values()) + ")";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Stores the data points, sorted by x when they are not, and for kind\n"
    "'nearest' the midpoints at which each interval changes from one value\n"
    "to the next.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points, in any order (distinct, not NaN)\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths\n"
    "    If x or y is empty\n"
    "    If x values are not distinct, or one is NaN";

constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolant at x: 0.0 for every order\n"
    "from 1 on (the jumps at the thresholds are not derivatives), NaN at a\n"
    "NaN query.\n"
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
    "right, each held value times the length of the part of [a, b] where it\n"
    "is held, the end values outside the data included.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// fit(x, y) from arrays read where they lie (a float64 array in place,
// anything else converted into a list of floats, each with the conversion's
// own errors), which the core copies into the last fit's arrays. x stays in
// place only when converting y runs no Python code (y an exact float64 array
// too): such code could resize or rewrite x's array under the view. Otherwise
// x is copied before y is converted, as a list conversion would have.
PyObject* fit_reading(StepCore& core, PyObject* x, PyObject* y) {
    // x is converted before y, so an error in x is raised first and y is never converted.
    FloatsIn xs;
    FloatsIn ys;
    if (!FloatsReadIn<"x">::get(x, xs)) {
        return nullptr;
    }
    // If x was read as an array view and y is not an exact float64 vector, converting y may run
    // Python code. So the view's values are first copied into owned, and the array reference is
    // dropped.
    if (xs.array && !ndarray::is_loaded_float64_vector(y)) {
        xs.owned.assign(xs.view.begin(), xs.view.end());
        xs.array = PyRef();
    }
    // ys needs no copy, because no Python code runs between its conversion and the fit.
    if (!FloatsReadIn<"y">::get(y, ys)) {
        return nullptr;
    }
    // Runs under the exclusive use that method_entry took for fit, so any other call on this
    // instance gets "Already borrowed" or "Already mutably borrowed" until it returns.
    return to_python(core.fit(std::span<const double>(xs), std::span<const double>(ys)));
}

// fit is registered as a changing method (exclusive use). derivative goes through the shared-use
// dispatch of __call__, and integrate converts a and b as floats under a shared use. The table
// ends with the null row that Python requires.
PyMethodDef Step::methods[] = {
    changing<Step, "fit", &fit_reading, Object<"x">, Object<"y">>(fit_doc),
    derivative_member<Step>(derivative_doc),
    integrate_member<Step>(integrate_doc),
    end_of_members,
};

// kind_of builds a new str on each read, under the shared use that property_entry takes.
PyGetSetDef Step::properties[] = {
    property<Step, "kind", &kind_of>("The value held: 'previous', 'next' or 'nearest' (read only)."),
    end_of_properties,
};

}  // namespace

// The type is created on the first call and kept for the process. Later calls return the same
// borrowed reference; a failed creation gives null with the error set.
PyObject* step_interpolator_type() noexcept { return class_type<Step>(); }

}  // namespace ondrivo::python
