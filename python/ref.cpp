// References, exceptions, the entry guard and the once-cells' waiting.

#include "ref.hpp"

#include <pythread.h>

#include <cstdarg>
#include <new>

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// Exceptions

PyRef take_exception() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    // From 3.12 one call yields the normalised exception, with its traceback attached, as a new
    // reference, and clears the indicator.
    return PyRef::steal(PyErr_GetRaisedException());
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Before 3.12 the indicator comes out as three references. Normalising turns the value into an
    // instance, and the traceback is attached to it so that the one returned object carries
    // everything; the type and traceback references are then dropped.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr && traceback != nullptr) {
        PyException_SetTraceback(value, traceback);
    }
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return PyRef::steal(value);
#endif
}

void restore_exception(PyRef exc) noexcept {
    // A null exception is a no-op, leaving whatever is currently set in place.
    if (!exc) {
        return;
    }
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exc.release());
#else
    PyObject* value = exc.release();
    // PyErr_Restore steals all three references: the type gets a fresh one, the value is released
    // from exc, and PyException_GetTraceback already returns a new reference or null.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, PyException_GetTraceback(value));
#endif
}

void raise_text(PyObject* type, const char* text) noexcept {
    PyRef message = PyRef::steal(PyUnicode_FromString(text));
    // If the text cannot be made, the conversion's own exception stays set in place of type.
    if (message) {
        PyErr_SetObject(type, message.get());
    }
}

void raise_format(PyObject* type, const char* format, ...) noexcept {
    PyErr_Clear();  // formatting may run code, which must not meet a pending exception
    va_list args;
    va_start(args, format);
    PyRef message = PyRef::steal(PyUnicode_FromFormatV(format, args));
    va_end(args);
    if (message) {
        PyErr_SetObject(type, message.get());
    }
}

bool clear_if_discardable() noexcept {
    // ValueError is cleared and gives true. KeyboardInterrupt fails the first test and MemoryError
    // the second, and both stay set. With nothing pending both tests fail, so the result is false.
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) {
        return false;
    }
    PyErr_Clear();
    return true;
}

bool pending_exception_from_memory() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* raised = PyErr_GetRaisedException();  // new reference, put back below
#else
    PyObject *type, *traceback, *raised;
    PyErr_Fetch(&type, &raised, &traceback);
    PyErr_NormalizeException(&type, &raised, &traceback);
#endif
    bool found = false;
    // A chain can loop (an exception set as its own context's cause); a
    // bounded walk ends it.
    PyObject* link = raised;  // borrowed along the chain
    // The cause is followed before the context. The walk stops at the first MemoryError, at the
    // chain's end, or after 64 links, and the exception is then put back unchanged.
    for (int depth = 0; link != nullptr && !found && depth < 64; ++depth) {
        if (PyErr_GivenExceptionMatches(link, PyExc_MemoryError)) {
            found = true;
            break;
        }
        PyObject* next = PyException_GetCause(link);  // new reference or null
        if (next == nullptr) next = PyException_GetContext(link);
        Py_XDECREF(next);  // the chain keeps it alive while `raised` lives
        link = next;
    }
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(raised);
#else
    PyErr_Restore(type, raised, traceback);
#endif
    return found;
}

void raise_internal(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_format(PyExc_RuntimeError, "internal error in ondrivo: %s", e.what());
    } catch (...) {
        raise_text(PyExc_RuntimeError, "internal error in ondrivo");
    }
}

// ---------------------------------------------------------------------------
// Once-cells

namespace detail {

unsigned long current_thread() noexcept { return PyThread_get_thread_ident(); }

void wait_without_gil(const std::atomic<int>& state, int busy) noexcept {
    // Releasing the GIL lets the initialising thread, which needs it, finish and notify. wait
    // returns once the state differs from busy, and OnceCell::get then rechecks.
    Py_BEGIN_ALLOW_THREADS
    state.wait(busy, std::memory_order_acquire);
    Py_END_ALLOW_THREADS
}

void raise_recursive_init() noexcept {
    raise_text(PyExc_RuntimeError, "ondrivo: recursive initialisation");
}

}  // namespace detail

}  // namespace ondrivo::python
