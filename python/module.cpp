// The module ondrivo: its initialiser, the guard against any interpreter
// but the main one, and the registration of the classes.

#include "classes.hpp"
#include "ref.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

constexpr const char module_doc[] =
    "High-performance Python interpolation library.\n"
    "\n"
    "This module provides various interpolation algorithms optimized for performance.\n"
    "It handles both scalar and NumPy array inputs.\n"
    "\n"
    "Example:\n"
    "\n"
    "    from ondrivo import LinearInterpolator\n"
    "    interp = LinearInterpolator()\n"
    "    interp.fit([0.0, 1.0], [0.0, 1.0])\n"
    "    print(interp(0.5))  # 0.5";

// Single-phase initialisation without per-module state. m_size is 0, not -1,
// so that CPython calls the initialiser on every load of the extension
// (with -1 it would copy the first module's dict into a second interpreter
// without asking us).
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "ondrivo",   // m_name
    module_doc,  // m_doc
    0,           // m_size
    nullptr,     // m_methods
    nullptr,     // m_slots
    nullptr,     // m_traverse
    nullptr,     // m_clear
    nullptr,     // m_free
};

// The classes in registration order, which is also the order of __all__.
struct Class {
    const char* name;
    PyObject* (*type)() noexcept;  // borrowed reference
};

constexpr Class classes[] = {
    {"LinearInterpolator", linear_interpolator_type},
    {"LagrangeInterpolator", lagrange_interpolator_type},
    {"NewtonInterpolator", newton_interpolator_type},
    {"QuadraticInterpolator", quadratic_interpolator_type},
    {"CubicSplineInterpolator", cubic_spline_interpolator_type},
    {"HermiteInterpolator", hermite_interpolator_type},
    {"LeastSquaresInterpolator", least_squares_interpolator_type},
    {"RBFInterpolator", rbf_interpolator_type},
    {"ChebyshevInterpolator", chebyshev_interpolator_type},
    {"PchipInterpolator", pchip_interpolator_type},
    {"AkimaInterpolator", akima_interpolator_type},
    {"SteffenInterpolator", steffen_interpolator_type},
    {"StepInterpolator", step_interpolator_type},
};

OnceCell<PyObject*> module_cell;

// The key under which the interpreter that built the module marks its own
// state dictionary. The module and its classes are kept for the process,
// but they live in that interpreter: once it is finalised (an embedding host
// may then initialise a new one), they are half torn down (their module
// attributes None), and the new interpreter, which lacks the mark, must not
// be handed them.
constexpr const char builder_mark[] = "ondrivo.module";

// The main interpreter's state dictionary (borrowed), or null with the
// error set: the module is refused to every other interpreter, before
// anything is recorded, so that no sub-interpreter can keep it from the main
// one.
PyObject* main_interpreter_state() {
    PyInterpreterState* current = PyInterpreterState_Get();
    if (current != PyInterpreterState_Main()) {
        raise_text(PyExc_ImportError, "ondrivo does not support sub-interpreters");
        return nullptr;
    }
    PyObject* state = PyInterpreterState_GetDict(current);  // borrowed
    if (state == nullptr && !PyErr_Occurred()) {
        raise_text(PyExc_ImportError, "ondrivo: the interpreter has no state dictionary");
    }
    return state;
}

bool register_class(PyObject* module, PyRef& all, const Class& cls) {
    PyObject* type = cls.type();  // borrowed, kept for the process
    if (type == nullptr) {
        return false;
    }
    if (!all) {
        all = PyRef::steal(PyList_New(0));
        if (!all || PyModule_AddObjectRef(module, "__all__", all.get()) < 0) {
            return false;
        }
    }
    PyRef name = PyRef::steal(PyUnicode_FromString(cls.name));
    if (!name || PyList_Append(all.get(), name.get()) < 0) {
        return false;
    }
    return PyModule_AddObjectRef(module, cls.name, type) == 0;
}

// Builds the module and marks the interpreter's state as its builder's; on
// failure the half-built module is released and the cell stays empty, so
// that a later import starts again.
bool create_module(PyObject* state, PyObject*& out) {
    PyRef module = PyRef::steal(PyModule_Create2(&module_def, 1013));
    if (!module) {
        return false;
    }
    PyRef all;
    for (const Class& cls : classes) {
        if (!register_class(module.get(), all, cls)) {
            return false;
        }
    }
    if (PyDict_SetItemString(state, builder_mark, Py_True) < 0) {
        return false;
    }
    out = module.release();  // kept for the process
    return true;
}

// Whether this interpreter built the module; false with the ImportError set
// when another one did, which has been finalised since.
bool built_here(PyObject* state) {
    PyRef key = PyRef::steal(PyUnicode_FromString(builder_mark));
    if (!key) {
        return false;
    }
    const int found = PyDict_Contains(state, key.get());
    if (found == 0) {
        raise_text(PyExc_ImportError,
                   "ondrivo cannot be imported again after the interpreter that first imported it was finalised");
    }
    return found == 1;
}

}  // namespace
}  // namespace ondrivo::python

PyMODINIT_FUNC PyInit_ondrivo(void) {
    using namespace ondrivo::python;
    return guarded([]() -> PyObject* {
        PyObject* state = main_interpreter_state();
        if (state == nullptr) {
            return nullptr;
        }
        PyObject* const* module = module_cell.get([state](PyObject*& out) { return create_module(state, out); });
        if (module == nullptr || !built_here(state)) {
            return nullptr;
        }
        return Py_NewRef(*module);  // new reference
    });
}
