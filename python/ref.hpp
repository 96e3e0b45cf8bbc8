// The ground every other unit of the module stands on: a strong-reference
// owner, the raised exception taken out and put back, the entry guard that
// stops C++ exceptions at the boundary, and the once-cells behind the module
// object, the type objects and NumPy's API table.
//
// Every function here runs with the GIL held, and none releases it except a
// once-cell waiting for another thread's initialisation.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <exception>
#include <utility>

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// References

// Owns one strong reference and releases it when it goes out of scope.
class PyRef {
public:
    PyRef() noexcept = default;
    // Takes over a new reference (which may be null after a failed call).
    static PyRef steal(PyObject* obj) noexcept { return PyRef(obj); }
    // Adds a reference to a borrowed pointer.
    static PyRef borrow(PyObject* obj) noexcept { return PyRef(Py_XNewRef(obj)); }

    PyRef(PyRef&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        PyObject* old = std::exchange(obj_, std::exchange(other.obj_, nullptr));
        Py_XDECREF(old);
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() { Py_XDECREF(obj_); }

    PyObject* get() const noexcept { return obj_; }  // borrowed
    PyObject* release() noexcept { return std::exchange(obj_, nullptr); }  // new reference
    explicit operator bool() const noexcept { return obj_ != nullptr; }

private:
    explicit PyRef(PyObject* obj) noexcept : obj_(obj) {}
    PyObject* obj_ = nullptr;
};

// The exception being raised, taken out of the thread state (normalised), or
// null when none is set; and the reverse.
PyRef take_exception() noexcept;
void restore_exception(PyRef exc) noexcept;

// Raise `type` with a text, like PyErr_SetString and PyErr_Format, except
// that a text which cannot be made for want of memory leaves MemoryError
// (CPython's own would raise `type` without a text then).
void raise_text(PyObject* type, const char* text) noexcept;
void raise_format(PyObject* type, const char* format, ...) noexcept;

// Whether the pending exception may be dropped by a step that tries one
// reading of an argument after another: only an ordinary failure (an
// Exception other than MemoryError). KeyboardInterrupt, SystemExit,
// GeneratorExit and exhausted memory say nothing about the argument and
// must reach the caller. Clears the exception and gives true when it may be
// dropped; otherwise leaves it set and gives false.
bool clear_if_discardable() noexcept;

// Whether the pending exception, or one in its chain of causes and
// contexts, is a MemoryError: a failure that a library's import wraps into
// an ImportError of its own (NumPy 1.x does) is still exhausted memory.
bool pending_exception_from_memory() noexcept;

// ---------------------------------------------------------------------------
// Entry guard

// Sets the Python exception for a C++ exception that reached an entry point:
// MemoryError for exhausted memory, RuntimeError for anything else.
void raise_internal(std::exception_ptr error) noexcept;

// Runs the body of an entry point (a slot, a method, the module initialiser)
// so that no C++ exception crosses into the interpreter. The body returns a
// new reference, or null with a Python exception set.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raise_internal(std::current_exception());
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Once-cells

namespace detail {
unsigned long current_thread() noexcept;
// Releases the GIL while the cell's state stays `busy`, then takes it back.
void wait_without_gil(const std::atomic<int>& state, int busy) noexcept;
void raise_recursive_init() noexcept;
}  // namespace detail

// A value created once for the life of the process. The first caller runs
// the initialiser with the GIL held; a thread that comes while it runs gives
// up the GIL until it finishes, so that the initialiser can go on. A failed
// initialisation (false with a Python exception set) leaves the cell empty
// for a later try. Constant-initialised: loading the module runs nothing.
template <class T>
class OnceCell {
public:
    constexpr OnceCell() noexcept = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // The value, creating it with `init(T&) -> bool` when it is missing;
    // null with a Python exception set when that fails.
    template <class Init>
    T* get(Init&& init) {
        for (;;) {
            int state = state_.load(std::memory_order_acquire);
            if (state == ready) {
                return &value_;
            }
            if (state == empty) {
                if (!state_.compare_exchange_strong(state, busy, std::memory_order_acq_rel)) {
                    continue;
                }
                owner_.store(detail::current_thread(), std::memory_order_relaxed);
                bool ok = false;
                try {
                    ok = init(value_);
                } catch (...) {
                    finish(empty);
                    throw;
                }
                finish(ok ? ready : empty);
                return ok ? &value_ : nullptr;
            }
            // Another initialisation is under way. Waiting for our own would
            // never end: refuse that instead.
            if (owner_.load(std::memory_order_relaxed) == detail::current_thread()) {
                detail::raise_recursive_init();
                return nullptr;
            }
            detail::wait_without_gil(state_, busy);
        }
    }

    // The value if it exists; never initialises, never waits.
    const T* peek() const noexcept {
        return state_.load(std::memory_order_acquire) == ready ? &value_ : nullptr;
    }

private:
    enum : int { empty, busy, ready };

    void finish(int state) noexcept {
        owner_.store(0, std::memory_order_relaxed);
        state_.store(state, std::memory_order_release);
        state_.notify_all();
    }

    std::atomic<int> state_{empty};
    std::atomic<unsigned long> owner_{0};
    T value_{};
};

}  // namespace ondrivo::python
