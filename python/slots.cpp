// The borrow counter, the scalar step of the evaluation dispatch and the
// creation of type objects.

#include "slots.hpp"

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// Borrow counter

Borrow Borrow::take(BorrowCounter& counter, Use use) noexcept {
    if (use == Use::exclusive) {
        std::int32_t expected = 0;
        if (!counter.compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
            raise_text(PyExc_RuntimeError, "Already borrowed");
            return Borrow(nullptr, use);
        }
        return Borrow(&counter, use);
    }
    std::int32_t current = counter.load(std::memory_order_relaxed);
    for (;;) {
        if (current == -1) {
            raise_text(PyExc_RuntimeError, "Already mutably borrowed");
            return Borrow(nullptr, use);
        }
        if (counter.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            return Borrow(&counter, use);
        }
    }
}

bool Borrow::shareable(const BorrowCounter& counter) noexcept {
    if (counter.load(std::memory_order_acquire) == -1) {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
        return false;
    }
    return true;
}

Borrow::~Borrow() {
    if (counter_ == nullptr) {
        return;
    }
    if (use_ == Use::exclusive) {
        counter_->store(0, std::memory_order_release);
    } else {
        counter_->fetch_sub(1, std::memory_order_release);
    }
}

// ---------------------------------------------------------------------------
// Evaluation dispatch

namespace detail {

bool scalar_argument(PyObject* x, double& value) noexcept {
    if (PyFloat_CheckExact(x)) {
        value = PyFloat_AS_DOUBLE(x);
        return true;
    }
    // The float protocol refuses a type with neither __float__ nor
    // __index__, and NumPy refuses an array of any size but 1; skipping the
    // call there spares building an exception only to discard it.
    PyNumberMethods* number = Py_TYPE(x)->tp_as_number;
    const bool has_protocol =
        PyFloat_Check(x) || (number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr));
    if (!has_protocol || ndarray::is_loaded_multi_element_array(x)) {
        return false;
    }
    if (!to_double(x, value)) {
        clear_if_discardable();
        return false;
    }
    return true;
}

PyObject* raise_not_evaluable() noexcept {
    if (PyErr_Occurred() && !clear_if_discardable()) {
        return nullptr;
    }
    raise_text(PyExc_ValueError, "Input must be a float, list of floats, or NumPy array");
    return nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Types

PyObject* type_object(OnceCell<PyObject*>& cell, PyType_Spec& type_spec, Py_ssize_t vectorcall_offset) noexcept {
    try {
        PyObject* const* type = cell.get([&](PyObject*& out) {
            out = PyType_FromSpec(&type_spec);  // new reference, kept for the process
            if (out == nullptr) {
                return false;
            }
            // Set before any instance exists. (A "__vectorcalloffset__" member
            // would do the same, but would show as an attribute.)
            auto* created = reinterpret_cast<PyTypeObject*>(out);
            created->tp_vectorcall_offset = vectorcall_offset;
            created->tp_flags |= Py_TPFLAGS_HAVE_VECTORCALL;
            return true;
        });
        return type == nullptr ? nullptr : *type;
    } catch (...) {
        raise_internal(std::current_exception());
        return nullptr;
    }
}

}  // namespace ondrivo::python
