// LinearInterpolator: the Python class over LinearCore.

#include <string>
#include <utility>
#include <vector>

#include "classes.hpp"
#include "core/linear_core.hpp"
#include "frame.hpp"

namespace ondrivo::python {
namespace {

using Core = LinearCore;

// ---------------------------------------------------------------------------
// Signatures

constexpr const char* fit_params[] = {"x", "y"};
constexpr const char* update_y_params[] = {"y"};
constexpr const char* add_point_params[] = {"x_new", "y_new"};
constexpr const char* call_params[] = {"x"};

constexpr Signature new_sig{"LinearInterpolator.__new__()", {}, 0};
constexpr Signature fit_sig{"LinearInterpolator.fit()", fit_params, 2};
constexpr Signature update_y_sig{"LinearInterpolator.update_y()", update_y_params, 1};
constexpr Signature add_point_sig{"LinearInterpolator.add_point()", add_point_params, 2};
constexpr Signature call_sig{"LinearInterpolator.__call__()", call_params, 1};

// ---------------------------------------------------------------------------
// Methods

PyObject* fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return exclusive_method<Core>(self, fit_sig, args, nargs, kwnames, [](Core& core, const Args& a) -> PyObject* {
        std::vector<double> x;
        std::vector<double> y;
        if (!a.to_doubles(0, x) || !a.to_doubles(1, y)) {
            return nullptr;
        }
        return none_or_raise(core.fit(std::move(x), std::move(y)));
    });
}

PyObject* update_y(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return exclusive_method<Core>(self, update_y_sig, args, nargs, kwnames,
                                  [](Core& core, const Args& a) -> PyObject* {
                                      std::vector<double> y;
                                      if (!a.to_doubles(0, y)) {
                                          return nullptr;
                                      }
                                      return none_or_raise(core.update_y(std::move(y)));
                                  });
}

PyObject* add_point(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return exclusive_method<Core>(self, add_point_sig, args, nargs, kwnames,
                                  [](Core& core, const Args& a) -> PyObject* {
                                      double x_new = 0.0;
                                      double y_new = 0.0;
                                      if (!a.to_double(0, x_new) || !a.to_double(1, y_new)) {
                                          return nullptr;
                                      }
                                      return none_or_raise(core.add_point(x_new, y_new));
                                  });
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n--\n\nFit the interpolator with data points\n\nStores the data points for later "
    "evaluation. If x values are not sorted,\nthey will be automatically sorted along with the corresponding y "
    "values.\nNo pre-computation is needed for linear interpolation.\n\nParameters\n----------\nx : list of "
    "float\n    X coordinates of data points (will be sorted if necessary)\ny : list of float\n    Y coordinates "
    "of data points\n\nRaises\n------\nValueError\n    If x and y have different lengths\n    If x or y is "
    "empty\n\nNotes\n-----\nIf x values are not in strictly increasing order, both x and y arrays\nwill be "
    "automatically sorted by x values. This means the input arrays\nmay be reordered, but the final "
    "interpolation remains mathematically correct.\n\nExamples\n--------\n>>> interp = "
    "LinearInterpolator()\n>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])";

constexpr const char update_y_doc[] =
    "update_y($self, y)\n--\n\nReplace the data values and recompute slopes\n\nBecause slopes depend on both x "
    "and y values, this recomputes\nall slopes in O(n). However, the x values (and their sorted order)\nare "
    "preserved.\n\nParameters\n----------\ny : list of float\n    New data values. Must have the same length as "
    "the original x.\n\nRaises\n------\nValueError\n    If the interpolator has not been fitted, or if the "
    "length\n    of y does not match the number of points\n\nExamples\n--------\n>>> interp = "
    "LinearInterpolator()\n>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n>>> interp(0.5)\n0.5\n>>> "
    "interp.update_y([0.0, 2.0, 6.0])\n>>> interp(0.5)\n1.0";

constexpr const char add_point_doc[] =
    "add_point($self, x_new, y_new)\n--\n\nAdd a new data point, inserting at the correct sorted "
    "position\n\nUses binary search to find the insertion index, then recomputes\nonly the 1\u20132 affected "
    "slopes.\n\nParameters\n----------\nx_new : float\n    The new x coordinate. Must be distinct from all "
    "existing x values.\ny_new : float\n    The data value at the new point\n\nRaises\n------\nValueError\n    "
    "If the interpolator has not been fitted\n    If x_new duplicates an existing x value\n\nExamples\n"
    "--------\n>>> interp = LinearInterpolator()\n>>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])\n>>> "
    "interp.add_point(1.0, 1.0)\n>>> interp(0.5)\n0.5";

PyMethodDef methods[] = {
    {"fit", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fit)), METH_FASTCALL | METH_KEYWORDS,
     fit_doc},
    {"update_y", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(update_y)),
     METH_FASTCALL | METH_KEYWORDS, update_y_doc},
    {"add_point", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(add_point)),
     METH_FASTCALL | METH_KEYWORDS, add_point_doc},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------
// Slots

PyObject* new_instance(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return new_slot<Core>(type, args, kwargs, new_sig);
}

void dealloc(PyObject* self) { dealloc_slot<Core>(self); }

PyObject* call(PyObject* self, PyObject* args, PyObject* kwargs) { return call_slot<Core>(self, args, kwargs, call_sig); }

PyObject* repr(PyObject* self) {
    return repr_slot<Core>(self, [](const Core& core) -> std::string {
        if (!core.is_fitted()) {
            return "LinearInterpolator(not fitted)";
        }
        const auto x = core.x_values();
        return "LinearInterpolator(fitted with " + count_text(core.size()) + " points, x range: [" +
               fixed_text(x.front(), 2) + ", " + fixed_text(x.back(), 2) + "])";
    });
}

constexpr const char class_doc[] =
    "LinearInterpolator()\n--\n\nLinear Interpolator\n\nA stateful interpolator that performs piecewise linear "
    "interpolation\nthrough data points.\n\n# Attributes\n\n* `x_values` - Stored x coordinates of data "
    "points\n* `y_values` - Stored y coordinates of data points\n* `fitted` - Whether the interpolator has been "
    "fitted with data";

// ---------------------------------------------------------------------------
// Type

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_instance)},
    {Py_tp_call, reinterpret_cast<void*>(call)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_doc, const_cast<char*>(class_doc)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

PyType_Spec type_spec = {
    "builtins.LinearInterpolator",
    static_cast<int>(sizeof(Instance<Core>)),
    0,
    Py_TPFLAGS_DEFAULT,
    slots,
};

OnceCell<PyObject*> type_cell;

}  // namespace

PyObject* linear_interpolator_type() noexcept {
    return class_type(type_cell, type_spec);
}

}  // namespace ondrivo::python
