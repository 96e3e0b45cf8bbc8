// NumPy arrays at the evaluation dispatch. NumPy's C API table is loaded the
// first time an argument reaches the array step, never on import,
// construction, fit or scalar evaluation; the NumPy headers are included by
// ndarray.cpp alone.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <span>
#include <vector>

namespace ondrivo::python::ndarray {

enum class Match { no, yes, error };

// The abscissae of a one-dimensional float64 array, read in place. A buffer
// that is not aligned for double is copied into `aligned_copy` first, and
// `data` then refers to the copy.
struct Float64Input {
    std::span<const double> data;
    std::vector<double> aligned_copy;
};

// yes: x is an ndarray (or subclass) with one dimension and a dtype
// equivalent to native float64, contiguous; `in` refers to its data.
// error: such an array that is not contiguous (TypeError set), or a failure
// of the first load other than NumPy being unavailable.
// no: anything else, and every argument when NumPy cannot be imported (that
// failure is remembered, not retried).
// Only std::bad_alloc escapes.
Match float64_input(PyObject* x, Float64Input& in);

// A new one-dimensional, C-contiguous float64 ndarray of length n (new
// reference, or null with the error set); `out` is its buffer.
// Only called after float64_input answered yes.
PyObject* new_float64(std::size_t n, std::span<double>& out) noexcept;

// The items of an exact one-dimensional ndarray of a dtype equivalent to
// float64, copied into `out` (any strides): yes; no, with nothing set, for
// any other argument. Iterating such an array yields float64 scalars whose
// float values are these very doubles, so the result is the same, only
// without a Python object per item. Never imports NumPy: the table is loaded
// here only when x is an ndarray already, that is when NumPy is imported;
// error when that load fails with an exception that must be raised
// (MemoryError, KeyboardInterrupt). Only std::bad_alloc escapes.
Match read_float64_items(PyObject* x, std::vector<double>& out);

// The items of an exact one-dimensional, C-contiguous ndarray of a dtype
// equivalent to float64 whose buffer is aligned for double, read in place:
// yes; no, with nothing set, for any other argument; error as above. Never
// imports NumPy.
Match float64_view(PyObject* x, std::span<const double>& out) noexcept;

// yes when x is a complex number, whose float protocol would drop the
// imaginary part: Python's complex or a subclass (NumPy's complex128 among
// them), a NumPy complex scalar of any width, or an ndarray of a complex
// dtype. no otherwise, with nothing set; error when loading NumPy's table
// fails with an exception that must be raised. Never imports NumPy: only a
// NumPy object, which exists only once NumPy is imported, loads the table.
Match complex_number(PyObject* x) noexcept;

// True when NumPy is already loaded and x is an exact ndarray whose size is
// not 1: the float protocol is bound to refuse it. Never loads NumPy.
bool is_loaded_multi_element_array(PyObject* x) noexcept;

// True when NumPy is already loaded and x is an exact one-dimensional
// ndarray of a dtype equivalent to float64 whose size is not 1: reading it
// runs no Python code (unlike an array of objects, whose items' __float__
// may). Never loads NumPy.
bool is_loaded_float64_vector(PyObject* x) noexcept;

}  // namespace ondrivo::python::ndarray
