// The class objects of the module, each created at its first request and
// kept for the life of the process. Borrowed reference, or null with the
// Python error set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ondrivo::python {

PyObject* linear_interpolator_type() noexcept;
PyObject* lagrange_interpolator_type() noexcept;
PyObject* newton_interpolator_type() noexcept;
PyObject* quadratic_interpolator_type() noexcept;
PyObject* cubic_spline_interpolator_type() noexcept;
PyObject* hermite_interpolator_type() noexcept;
PyObject* least_squares_interpolator_type() noexcept;
PyObject* rbf_interpolator_type() noexcept;
PyObject* chebyshev_interpolator_type() noexcept;
PyObject* pchip_interpolator_type() noexcept;
PyObject* akima_interpolator_type() noexcept;
PyObject* steffen_interpolator_type() noexcept;
PyObject* step_interpolator_type() noexcept;

}  // namespace ondrivo::python
