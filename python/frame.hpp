// The frame every Python class of the module stands on: a strong-reference
// owner, the entry guard that stops C++ exceptions at the boundary, the
// once-cells behind the module and type objects, the argument binder, the
// float and sequence conversions, the borrow counter of an instance, the
// evaluation dispatch of __call__ and the generic slots of a class.
//
// A class's own unit is its member table plus thin methods that name the
// converters and the core operation they use; everything they share lives
// here, once.
//
// Every function here runs with the GIL held, and none releases it except
// a once-cell waiting for another thread's initialisation.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/core_trait.hpp"
#include "ndarray.hpp"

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

// ---------------------------------------------------------------------------
// Argument binding

inline constexpr std::size_t max_params = 8;

// The parameters of one method or slot. Every parameter can be given by
// position or by keyword; the first `required` have no default.
struct Signature {
    const char* callable;               // "LinearInterpolator.fit()"
    std::span<const char* const> names;  // in order
    std::size_t required;
};

// The arguments bound to a signature, borrowed from the caller; null for an
// optional parameter that was not given.
class Args {
public:
    explicit Args(const Signature& sig) noexcept : sig_(&sig) {}

    PyObject* operator[](std::size_t i) const noexcept { return obj_[i]; }

    // Conversions of parameter i; a TypeError is wrapped as
    // "argument '{name}': {message}", any other failure passes unchanged.
    bool to_double(std::size_t i, double& out) const;
    bool to_doubles(std::size_t i, std::vector<double>& out) const;

private:
    friend bool bind_vector(Args&, PyObject* const*, Py_ssize_t, PyObject*);
    friend bool bind_tuple(Args&, PyObject*, PyObject*);
    const Signature* sig_;
    std::array<PyObject*, max_params> obj_{};
};

// Binds METH_FASTCALL | METH_KEYWORDS arguments, or the tuple and dict of
// the new and call slots. False with the binding TypeError set on failure.
bool bind_vector(Args& out, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
bool bind_tuple(Args& out, PyObject* args, PyObject* kwargs);

// ---------------------------------------------------------------------------
// Conversions

// Float conversion: exact float read directly, anything else through the
// float protocol. False with the protocol's exception set.
bool to_double(PyObject* obj, double& out) noexcept;

// Sequence conversion into an array of doubles: str refused, the sequence
// check, capacity reserved for the reported length, items converted in
// iteration order. False with the failure set; `out` is left empty then.
// Only std::bad_alloc escapes.
bool to_doubles(PyObject* obj, std::vector<double>& out);

// Replaces a pending exception of exact type TypeError by
// TypeError("argument '{name}': {message}") with the same __cause__.
void wrap_type_error(const char* name) noexcept;

// ---------------------------------------------------------------------------
// Results

// Raises a core failure's message as ValueError; returns null.
PyObject* raise_value_error(std::string_view message) noexcept;
// None on success, the message as ValueError otherwise.
PyObject* none_or_raise(Status status) noexcept;
// A new list of floats of the same length and order.
PyObject* list_of_floats(std::span<const double> values) noexcept;
// A new str from UTF-8 text.
PyObject* text(const std::string& utf8) noexcept;

// ---------------------------------------------------------------------------
// Instances and the borrow counter

// 0: not in use; n > 0: n shared uses; -1: one exclusive use.
using BorrowCounter = std::atomic<std::int32_t>;

// One use of an instance, taken before its arguments are converted and
// released on every path by the destructor.
class Borrow {
public:
    enum class Kind { shared, exclusive };

    // Takes the use; when it conflicts, the result is empty and the
    // RuntimeError ("Already mutably borrowed" / "Already borrowed") is set.
    static Borrow take(BorrowCounter& counter, Kind kind) noexcept;

    Borrow(Borrow&& other) noexcept
        : counter_(std::exchange(other.counter_, nullptr)), kind_(other.kind_) {}
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow();

    explicit operator bool() const noexcept { return counter_ != nullptr; }

private:
    Borrow(BorrowCounter* counter, Kind kind) noexcept : counter_(counter), kind_(kind) {}
    BorrowCounter* counter_;
    Kind kind_;
};

// The layout of an instance of every class: the object header, the core
// object held by value, the borrow counter.
template <class Core>
struct Instance {
    PyObject_HEAD
    Core core;
    BorrowCounter borrow;
};

template <class Core>
Instance<Core>* instance(PyObject* self) noexcept {
    return reinterpret_cast<Instance<Core>*>(self);
}

// ---------------------------------------------------------------------------
// Evaluation dispatch of __call__

namespace detail {
// Step 2: true with the value when x is taken as one point.
bool scalar_argument(PyObject* x, double& value) noexcept;
PyObject* raise_not_evaluable() noexcept;
}  // namespace detail

template <class Core>
PyObject* evaluate(const Core& core, PyObject* x) {
    // A float, or anything the float protocol accepts: one point.
    double value = 0.0;
    if (detail::scalar_argument(x, value)) {
        Result<double> result = core.eval(value);
        if (!result) {
            return raise_value_error(result.message());
        }
        return PyFloat_FromDouble(result.value());
    }

    // A one-dimensional float64 NumPy array: read in place, written straight
    // into the buffer of a new array.
    ndarray::Float64Input input;
    switch (ndarray::float64_input(x, input)) {
        case ndarray::Match::error:
            return nullptr;
        case ndarray::Match::yes: {
            std::span<double> out;
            PyRef result = PyRef::steal(ndarray::new_float64(input.data.size(), out));
            if (!result) {
                return nullptr;
            }
            Status status = core.eval_many(input.data, out);
            if (!status) {
                return raise_value_error(status.message());
            }
            return result.release();
        }
        case ndarray::Match::no:
            break;
    }

    // Anything else must be a sequence of floats: answered with a list.
    std::vector<double> xs;
    if (!to_doubles(x, xs)) {
        return detail::raise_not_evaluable();
    }
    std::vector<double> out(xs.size());
    Status status = core.eval_many(xs, out);
    if (!status) {
        return raise_value_error(status.message());
    }
    return list_of_floats(out);
}

// ---------------------------------------------------------------------------
// Generic slots and methods of a class over its core type

// The type object of a class: created from its PyType_Spec at the first
// request and kept in `cell` for the life of the process. Borrowed
// reference, or null with the error set.
PyObject* class_type(OnceCell<PyObject*>& cell, PyType_Spec& type_spec) noexcept;

// __new__(): an instance holding a new, unfitted core.
template <class Core>
PyObject* new_slot(PyTypeObject* type, PyObject* args, PyObject* kwargs, const Signature& sig) noexcept {
    // Nothing can fail between the allocation and the constructed payload.
    static_assert(std::is_nothrow_default_constructible_v<Core>);
    return guarded([&]() -> PyObject* {
        Args bound(sig);
        if (!bind_tuple(bound, args, kwargs)) {
            return nullptr;
        }
        PyObject* self = type->tp_alloc(type, 0);  // new reference
        if (self == nullptr) {
            return nullptr;
        }
        Instance<Core>* inst = instance<Core>(self);
        new (&inst->core) Core();
        new (&inst->borrow) BorrowCounter(0);
        return self;
    });
}

// Heap-type lifecycle: destroy the payload, free the object, release the
// type (which every instance of a heap type holds a reference to).
template <class Core>
void dealloc_slot(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    Instance<Core>* inst = instance<Core>(self);
    inst->core.~Core();
    inst->borrow.~BorrowCounter();
    type->tp_free(self);
    Py_DECREF(type);
}

// A named method: bind, take the use of `kind`, then `body(core, Args)`
// converts and calls the core; the core is const under a shared use.
template <class Core, Borrow::Kind kind, class Body>
PyObject* method(PyObject* self, const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                 Body&& body) noexcept {
    return guarded([&]() -> PyObject* {
        Args bound(sig);
        if (!bind_vector(bound, args, nargs, kwnames)) {
            return nullptr;
        }
        Instance<Core>* inst = instance<Core>(self);
        Borrow use = Borrow::take(inst->borrow, kind);
        if (!use) {
            return nullptr;
        }
        if constexpr (kind == Borrow::Kind::exclusive) {
            return body(inst->core, static_cast<const Args&>(bound));
        } else {
            return body(static_cast<const Core&>(inst->core), static_cast<const Args&>(bound));
        }
    });
}

// A method that changes the instance, under the exclusive use.
template <class Core, class Body>
PyObject* exclusive_method(PyObject* self, const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, Body&& body) noexcept {
    return method<Core, Borrow::Kind::exclusive>(self, sig, args, nargs, kwnames, std::forward<Body>(body));
}

// A method that only reads the instance, under a shared use.
template <class Core, class Body>
PyObject* shared_method(PyObject* self, const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Body&& body) noexcept {
    return method<Core, Borrow::Kind::shared>(self, sig, args, nargs, kwnames, std::forward<Body>(body));
}

// __call__(x): the evaluation dispatch under a shared use.
template <class Core>
PyObject* call_slot(PyObject* self, PyObject* args, PyObject* kwargs, const Signature& sig) noexcept {
    return guarded([&]() -> PyObject* {
        Args bound(sig);
        if (!bind_tuple(bound, args, kwargs)) {
            return nullptr;
        }
        Instance<Core>* inst = instance<Core>(self);
        Borrow use = Borrow::take(inst->borrow, Borrow::Kind::shared);
        if (!use) {
            return nullptr;
        }
        return evaluate(static_cast<const Core&>(inst->core), bound[0]);
    });
}

// __repr__: `describe(const Core&) -> std::string` under a shared use.
template <class Core, class Describe>
PyObject* repr_slot(PyObject* self, Describe&& describe) noexcept {
    return guarded([&]() -> PyObject* {
        Instance<Core>* inst = instance<Core>(self);
        Borrow use = Borrow::take(inst->borrow, Borrow::Kind::shared);
        if (!use) {
            return nullptr;
        }
        return text(describe(static_cast<const Core&>(inst->core)));
    });
}

}  // namespace ondrivo::python
