// NumPy arrays at the evaluation dispatch: the lazy load of NumPy's C API
// table, the recognition of a one-dimensional float64 argument and the
// creation of the result array.

#include "ndarray.hpp"

#include <cstdint>
#include <cstring>

#include "ref.hpp"

// This unit alone includes the NumPy headers, so the API table pointer
// (PyArray_API) stays private to it.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

namespace ondrivo::python::ndarray {
namespace {

// What the first load found: NumPy usable, with its float64 dtype (a
// reference kept for the life of the process), or NumPy unavailable.
struct Numpy {
    bool available = false;
    PyArray_Descr* float64 = nullptr;
};

OnceCell<Numpy> numpy_cell;

// The outcome of a load that failed for this call only: NumPy unavailable.
const Numpy unavailable_this_time{};

// Loads the API table. The outcome is final when NumPy is usable or its
// import fails with ImportError (NumPy missing or unloadable): that failure
// is cleared and remembered, so lists and tuples still evaluate and the
// import is not attempted again on every call. Any other failure says
// nothing final about NumPy and leaves the cell empty for the next call to
// try again: MemoryError (also when the import wrapped it into an exception
// of its own), KeyboardInterrupt and the like are raised; another Exception
// (with NumPy 1.x an allocation failing inside the import machinery can
// surface as RuntimeError "can't allocate read lock") is cleared, and this
// call goes on without NumPy (false with no exception set).
bool load_numpy(Numpy& numpy) noexcept {
    if (_import_array() < 0) {
        if (pending_exception_from_memory()) {
            PyErr_Clear();
            PyErr_NoMemory();
            return false;
        }
        const bool import_failed = PyErr_ExceptionMatches(PyExc_ImportError) != 0;
        if (!clear_if_discardable() || !import_failed) {
            return false;
        }
        numpy.available = false;
        return true;
    }
    numpy.float64 = PyArray_DescrFromType(NPY_FLOAT64);  // new reference, kept
    if (numpy.float64 == nullptr) {
        if (!clear_if_discardable()) {
            return false;
        }
        numpy.available = false;
        return true;
    }
    numpy.available = true;
    return true;
}

// The table, loading it if need be; unavailable_this_time for a load that
// failed for this call only, null with the exception set otherwise.
const Numpy* load() noexcept {
    const Numpy* numpy = numpy_cell.get(load_numpy);
    if (numpy == nullptr && PyErr_Occurred() == nullptr) {
        return &unavailable_this_time;
    }
    return numpy;
}

}  // namespace

Match float64_input(PyObject* x, Float64Input& in) {
    const Numpy* numpy = numpy_cell.peek();  // loaded already, after the first array
    if (numpy == nullptr) {
        numpy = load();
    }
    if (numpy == nullptr) {
        return Match::error;
    }
    if (!numpy->available || !PyArray_Check(x)) {
        return Match::no;
    }
    auto* array = reinterpret_cast<PyArrayObject*>(x);
    if (PyArray_NDIM(array) != 1 ||
        (PyArray_DESCR(array) != numpy->float64 && !PyArray_EquivTypes(PyArray_DESCR(array), numpy->float64))) {
        return Match::no;
    }
    if (!PyArray_IS_C_CONTIGUOUS(array) && !PyArray_IS_F_CONTIGUOUS(array)) {
        raise_text(PyExc_TypeError, "The given array is not contiguous");
        return Match::error;
    }
    const auto n = static_cast<std::size_t>(PyArray_DIM(array, 0));
    const void* data = PyArray_DATA(array);
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0) {
        in.data = std::span<const double>(static_cast<const double*>(data), n);
    } else {
        // A buffer at an odd address (a view into raw bytes, say) cannot be
        // read through double*; copy its bytes into aligned storage.
        in.aligned_copy.resize(n);
        if (n != 0) {
            std::memcpy(in.aligned_copy.data(), data, n * sizeof(double));
        }
        in.data = in.aligned_copy;
    }
    return Match::yes;
}

PyObject* new_float64(std::size_t n, std::span<double>& out) noexcept {
    npy_intp dims[1] = {static_cast<npy_intp>(n)};
    // The float64 descriptor kept since the first load; the new array steals
    // the reference given to it.
    PyArray_Descr* float64 = numpy_cell.peek()->float64;
    Py_INCREF(float64);
    PyObject* result = PyArray_NewFromDescr(&PyArray_Type, float64, 1, dims, nullptr, nullptr, 0, nullptr);  // new reference
    if (result != nullptr) {
        out = std::span<double>(static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(result))), n);
    }
    return result;
}

namespace {

// Whether some type in the method resolution order of x's type is one of
// NumPy's (its name begins "numpy."), which means NumPy is imported.
bool is_numpy_object(PyObject* x) noexcept {
    PyObject* mro = Py_TYPE(x)->tp_mro;
    if (mro == nullptr) {
        return false;
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        const char* name = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))->tp_name;
        if (std::strncmp(name, "numpy.", 6) == 0) {
            return true;
        }
    }
    return false;
}

// The table, loaded when x is one of NumPy's objects (whose existence means
// NumPy is imported already), so that this never imports NumPy; null when
// it is not loaded and x is no NumPy object. Match::error with the
// exception set when the load fails for a reason that must be raised.
Match loaded_numpy(PyObject* x, const Numpy*& numpy) noexcept {
    numpy = numpy_cell.peek();
    if (numpy == nullptr && is_numpy_object(x)) {
        numpy = load();
        if (numpy == nullptr) {
            return Match::error;
        }
    }
    return numpy != nullptr && numpy->available ? Match::yes : Match::no;
}

// x as an exact one-dimensional float64 array (yes), or no with nothing
// set, or error.
Match exact_float64_vector(PyObject* x, PyArrayObject*& array) noexcept {
    const Numpy* numpy = numpy_cell.peek();
    if (numpy == nullptr) {
        if (std::strcmp(Py_TYPE(x)->tp_name, "numpy.ndarray") != 0) {
            return Match::no;
        }
        numpy = load();
        if (numpy == nullptr) {
            return Match::error;
        }
    }
    if (!numpy->available || !PyArray_CheckExact(x)) {
        return Match::no;
    }
    array = reinterpret_cast<PyArrayObject*>(x);
    if (PyArray_NDIM(array) != 1 ||
        (PyArray_DESCR(array) != numpy->float64 && !PyArray_EquivTypes(PyArray_DESCR(array), numpy->float64))) {
        return Match::no;
    }
    return Match::yes;
}

}  // namespace

Match complex_number(PyObject* x) noexcept {
    if (PyComplex_Check(x)) {
        return Match::yes;
    }
    const Numpy* numpy = nullptr;
    const Match loaded = loaded_numpy(x, numpy);
    if (loaded != Match::yes) {
        return loaded;
    }
    if (PyArray_IsScalar(x, ComplexFloating)) {
        return Match::yes;
    }
    return PyArray_Check(x) && PyArray_ISCOMPLEX(reinterpret_cast<PyArrayObject*>(x)) ? Match::yes : Match::no;
}

Match float64_view(PyObject* x, std::span<const double>& out) noexcept {
    PyArrayObject* array = nullptr;
    const Match match = exact_float64_vector(x, array);
    if (match != Match::yes) {
        return match;
    }
    const auto n = static_cast<std::size_t>(PyArray_DIM(array, 0));
    const void* data = PyArray_DATA(array);
    if ((n > 1 && PyArray_STRIDE(array, 0) != static_cast<npy_intp>(sizeof(double))) ||
        reinterpret_cast<std::uintptr_t>(data) % alignof(double) != 0) {
        return Match::no;
    }
    out = std::span<const double>(static_cast<const double*>(data), n);
    return Match::yes;
}

Match read_float64_items(PyObject* x, std::vector<double>& out) {
    PyArrayObject* array = nullptr;
    const Match match = exact_float64_vector(x, array);
    if (match != Match::yes) {
        return match;
    }
    const auto n = static_cast<std::size_t>(PyArray_DIM(array, 0));
    const npy_intp stride = PyArray_STRIDE(array, 0);
    const char* data = PyArray_BYTES(array);
    out.resize(n);
    if (stride == static_cast<npy_intp>(sizeof(double))) {
        if (n != 0) {
            std::memcpy(out.data(), data, n * sizeof(double));
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(&out[i], data + static_cast<npy_intp>(i) * stride, sizeof(double));
        }
    }
    return Match::yes;
}

bool is_loaded_multi_element_array(PyObject* x) noexcept {
    const Numpy* numpy = numpy_cell.peek();
    if (numpy == nullptr || !numpy->available || !PyArray_CheckExact(x)) {
        return false;
    }
    auto* array = reinterpret_cast<PyArrayObject*>(x);
    // The size without a call into NumPy for the common one-dimensional case.
    return (PyArray_NDIM(array) == 1 ? PyArray_DIM(array, 0) : PyArray_SIZE(array)) != 1;
}

bool is_loaded_float64_vector(PyObject* x) noexcept {
    const Numpy* numpy = numpy_cell.peek();
    if (numpy == nullptr || !numpy->available || !PyArray_CheckExact(x)) {
        return false;
    }
    auto* array = reinterpret_cast<PyArrayObject*>(x);
    return PyArray_NDIM(array) == 1 && PyArray_DIM(array, 0) != 1 &&
           (PyArray_DESCR(array) == numpy->float64 || PyArray_EquivTypes(PyArray_DESCR(array), numpy->float64));
}

}  // namespace ondrivo::python::ndarray
