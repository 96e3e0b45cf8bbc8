// What every class of the module does the same way: the layout of an
// instance, its borrow counter, the evaluation dispatch of __call__ and
// derivative, and the entry points (new, call, repr, dealloc, derivative and
// the named methods) generated from a class's description. A class's own
// unit is that description: its core type, its name, its docstrings, its
// repr and its member table, each member naming its parameters' conversions
// and its core operation.
//
// A class description is a struct with
//   using Core = ...;                          the core type
//   static constexpr FixedString name = "...";  the class name
//   using New = Constructor<...>;              how __new__ creates the core
//   static const char* const doc;              the class docstring
//   static std::string repr(const Core&);      the __repr__ text
//   static PyMethodDef methods[];              the member table
// and, when it has read-only properties,
//   static PyGetSetDef properties[];           the property table
//
// Every function here runs with the GIL held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "convert.hpp"
#include "core/core_trait.hpp"
#include "ndarray.hpp"
#include "ref.hpp"

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// Instances and the borrow counter

// 0: not in use; n > 0: n shared uses; -1: one exclusive use.
using BorrowCounter = std::atomic<std::int32_t>;

enum class Use { shared, exclusive };

// One use of an instance, taken before its arguments are converted and
// released on every path by the destructor.
class Borrow {
public:
    // Takes the use; when it conflicts, the result is empty and the
    // RuntimeError ("Already mutably borrowed" / "Already borrowed") is set.
    static Borrow take(BorrowCounter& counter, Use use) noexcept;

    Borrow(Borrow&& other) noexcept : counter_(std::exchange(other.counter_, nullptr)), use_(other.use_) {}
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow();

    explicit operator bool() const noexcept { return counter_ != nullptr; }

    // Whether a shared use could be taken now, without taking it; false with
    // the RuntimeError set when it could not.
    static bool shareable(const BorrowCounter& counter) noexcept;

private:
    Borrow(BorrowCounter* counter, Use use) noexcept : counter_(counter), use_(use) {}
    BorrowCounter* counter_;
    Use use_;
};

// The layout of an instance of every class: the object header, the entry
// that calls the instance without an argument tuple (vectorcall), the core
// object held by value, the borrow counter.
template <class Core>
struct Instance {
    PyObject_HEAD
    vectorcallfunc call;
    Core core;
    BorrowCounter borrow;
};

template <class Core>
Instance<Core>* instance(PyObject* self) noexcept {
    return reinterpret_cast<Instance<Core>*>(self);
}

// ---------------------------------------------------------------------------
// Evaluation dispatch of __call__ and derivative
//
// An operation is what the dispatch computes at one point (`at`) and over a
// batch (`over`): the values, or the derivatives of one order.

struct Values {
    template <class Core>
    Result<double> at(const Core& core, double x) const noexcept {
        return core.eval(x);
    }
    template <class Core>
    Status over(const Core& core, std::span<const double> xs, std::span<double> out) const {
        return core.eval_many(xs, out);
    }
};

struct Derivatives {
    std::size_t order;
    template <class Core>
    Result<double> at(const Core& core, double x) const {
        return core.derivative(x, order);
    }
    template <class Core>
    Status over(const Core& core, std::span<const double> xs, std::span<double> out) const {
        return core.derivative_many(order, xs, out);
    }
};

namespace detail {
// True with the value when x is taken as one point. False otherwise, with
// an exception left set when the float protocol raised one that is no
// verdict on the argument's kind (MemoryError, KeyboardInterrupt and any
// other that is not an Exception): it is raised, never discarded.
bool scalar_argument(PyObject* x, double& value) noexcept;
// True when evaluating x cannot run Python code: an exact float, or an exact
// one-dimensional float64 ndarray of any size but 1 once NumPy's table is
// loaded (no float protocol is tried on it, and reading it and making the
// result array run none). An array of another dtype is not: the items of an
// array of objects convert through their own __float__.
inline bool evaluates_without_python(PyObject* x) noexcept {
    return PyFloat_CheckExact(x) || ndarray::is_loaded_float64_vector(x);
}
// ValueError for an argument of no accepted kind, in place of a pending
// ordinary exception; one that may not be discarded (clear_if_discardable)
// stays instead.
PyObject* raise_not_evaluable() noexcept;
}  // namespace detail

// The steps after the scalar one: a one-dimensional float64 array read in
// place into a new array, or any other sequence of floats into a list.
template <class Core, class Operation>
PyObject* evaluate_many(const Core& core, PyObject* x, const Operation& op) {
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
            Status status = op.over(core, input.data, out);
            if (!status) {
                return raise_value_error(status.message());
            }
            return result.release();
        }
        case ndarray::Match::no:
            break;
    }

    std::vector<double> xs;
    if (!to_doubles(x, xs)) {
        return detail::raise_not_evaluable();
    }
    std::vector<double> out(xs.size());
    Status status = op.over(core, xs, out);
    if (!status) {
        return raise_value_error(status.message());
    }
    return list_of_floats(out);
}

// A float (or anything the float protocol takes) as one point, then the
// other steps.
template <class Core, class Operation>
PyObject* evaluate(const Core& core, PyObject* x, const Operation& op) {
    double value = 0.0;
    if (detail::scalar_argument(x, value)) {
        return to_python(op.at(core, value));
    }
    if (PyErr_Occurred()) {
        return nullptr;
    }
    return evaluate_many(core, x, op);
}

// The dispatch of x under a shared use. `make` converts the member's other
// parameters into the operation (empty with the error set when one does not
// convert); it runs after the use is taken, as a method's conversions do.
// `plain` says that it runs no Python code.
//
// When neither evaluating x nor `make` can run Python code (an exact float,
// an exact many-element ndarray), nothing could observe a shared use taken
// and given back around the evaluation: only its refusal during an
// exclusive use can be seen, and that is checked. This spares the two
// atomic read-modify-writes, a third of a scalar call.
template <class Core, class Make>
PyObject* dispatch(Instance<Core>* inst, PyObject* x, bool plain, Make&& make) {
    const Core& core = inst->core;
    if (plain && detail::evaluates_without_python(x) && Borrow::shareable(inst->borrow)) {
        const auto op = make();
        if (!op) {
            return nullptr;
        }
        if (PyFloat_CheckExact(x)) {
            return to_python(op->at(core, PyFloat_AS_DOUBLE(x)));
        }
        return evaluate_many(core, x, *op);  // the float protocol refuses such an array
    }
    Borrow use = Borrow::take(inst->borrow, Use::shared);
    if (!use) {
        return nullptr;
    }
    const auto op = make();
    if (!op) {
        return nullptr;
    }
    return evaluate(core, x, *op);
}

// ---------------------------------------------------------------------------
// Entry points generated from a class description

// How __new__ creates the core: `make` applied to the converted parameters,
// giving Result<Core> (a refusal is raised as ValueError). Without
// parameters, the core is default-constructed.
template <auto make = nullptr, class... Params>
struct Constructor {
    template <class Core>
    static PyObject* create(PyTypeObject* type, const Bound& bound, vectorcallfunc call) {
        std::tuple<typename Params::type...> values;
        const bool converted = std::apply(
            [&](auto&... value) { return convert_all<Params...>(bound, value...); }, values);
        if (!converted) {
            return nullptr;
        }
        Result<Core> core = [&] {
            if constexpr (sizeof...(Params) == 0) {
                return create_core<Core>();
            } else {
                return std::apply([](auto&... value) { return make(std::move(value)...); }, values);
            }
        }();
        if (!core) {
            return raise_value_error(core.message());
        }
        static_assert(std::is_nothrow_move_constructible_v<Core>);
        PyObject* self = type->tp_alloc(type, 0);  // new reference
        if (self == nullptr) {
            return nullptr;
        }
        Instance<Core>* inst = instance<Core>(self);
        inst->call = call;
        new (&inst->core) Core(std::move(core.value()));
        new (&inst->borrow) BorrowCounter(0);
        return self;
    }
};

template <class Class>
PyObject* call_entry(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) noexcept;

template <class Class, class... Params>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return guarded([&]() -> PyObject* {
        Bound bound{};
        if (!bind_tuple(SignatureOf<Class, "__new__", Params...>::value, bound, args, kwargs)) {
            return nullptr;
        }
        return Class::New::template create<typename Class::Core>(type, bound, &call_entry<Class>);
    });
}

namespace detail {
template <class Class, class New>
struct NewEntry;
template <class Class, auto make, class... Params>
struct NewEntry<Class, Constructor<make, Params...>> {
    static constexpr auto function = &new_entry<Class, Params...>;
};
}  // namespace detail

// Heap-type lifecycle: destroy the payload, free the object, release the
// type (which every instance of a heap type holds a reference to).
template <class Class>
void dealloc_entry(PyObject* self) noexcept {
    using Core = typename Class::Core;
    PyTypeObject* type = Py_TYPE(self);
    Instance<Core>* inst = instance<Core>(self);
    inst->core.~Core();
    inst->borrow.~BorrowCounter();
    type->tp_free(self);
    Py_DECREF(type);
}

// __call__(x): the evaluation dispatch under a shared use. The instance's
// vectorcall entry, so that a call builds no argument tuple; the call slot
// (PyVectorcall_Call) comes here too.
template <class Class>
PyObject* call_entry(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    return guarded([&]() -> PyObject* {
        Bound bound{};
        if (kwnames == nullptr && PyVectorcall_NARGS(nargsf) == 1) {
            bound[0] = args[0];
        } else if (!bind_vector(SignatureOf<Class, "__call__", Object<"x">>::value, bound, args,
                                static_cast<Py_ssize_t>(nargsf), kwnames)) {
            return nullptr;
        }
        return dispatch(instance<Core>(self), bound[0], true, [] { return std::optional<Values>(Values{}); });
    });
}

// derivative(x, order=1): the dispatch of __call__ with the derivatives of
// the order instead of the values. An int order (or none) converts without
// running Python code.
template <class Class>
PyObject* derivative_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    using Order = Count<"order", std::size_t{1}>;
    return guarded([&]() -> PyObject* {
        Bound bound{};
        if (!bind_vector(SignatureOf<Class, "derivative", Object<"x">, Order>::value, bound, args, nargs, kwnames)) {
            return nullptr;
        }
        PyObject* order = bound[1];
        const bool plain = order == nullptr || PyLong_CheckExact(order);
        return dispatch(instance<Core>(self), bound[0], plain, [&]() -> std::optional<Derivatives> {
            std::size_t value = 0;
            if (!Order::get(order, value)) {
                return std::nullopt;
            }
            return Derivatives{value};
        });
    });
}

// __repr__ under a shared use.
template <class Class>
PyObject* repr_entry(PyObject* self) noexcept {
    using Core = typename Class::Core;
    return guarded([&]() -> PyObject* {
        Instance<Core>* inst = instance<Core>(self);
        Borrow use = Borrow::take(inst->borrow, Use::shared);
        if (!use) {
            return nullptr;
        }
        return text(Class::repr(static_cast<const Core&>(inst->core)));
    });
}

// A named method: bind, take the use, convert the parameters in order, then
// `operation(core, values...)` (a member function of the core, or a
// function taking the core first); the core is const under a shared use.
// Its result goes through to_python; an operation returning void gives None.
template <class Class, FixedString method_name, Use use, auto operation, class... Params>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Core = typename Class::Core;
    return guarded([&]() -> PyObject* {
        Bound bound{};
        if (!bind_vector(SignatureOf<Class, method_name, Params...>::value, bound, args, nargs, kwnames)) {
            return nullptr;
        }
        Instance<Core>* inst = instance<Core>(self);
        Borrow taken = Borrow::take(inst->borrow, use);
        if (!taken) {
            return nullptr;
        }
        std::tuple<typename Params::type...> values;
        const bool converted = std::apply(
            [&](auto&... value) { return convert_all<Params...>(bound, value...); }, values);
        if (!converted) {
            return nullptr;
        }
        using CoreRef = std::conditional_t<use == Use::exclusive, Core&, const Core&>;
        CoreRef core = inst->core;
        auto run = [&](auto&... value) { return std::invoke(operation, core, std::move(value)...); };
        if constexpr (std::is_void_v<decltype(std::apply(run, values))>) {
            std::apply(run, values);  // an operation that cannot fail: None
            Py_RETURN_NONE;
        } else {
            return to_python(std::apply(run, values));
        }
    });
}

// A member table row. The one cast of a method's entry point to the type
// that the table holds is here.
template <class Class, FixedString method_name, Use use, auto operation, class... Params>
PyMethodDef member(const char* doc) noexcept {
    PyObject* (*entry)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) noexcept =
        &method_entry<Class, method_name, use, operation, Params...>;
    return {method_name.text, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry)),
            METH_FASTCALL | METH_KEYWORDS, doc};
}

// A method that changes the instance, under the exclusive use.
template <class Class, FixedString method_name, auto operation, class... Params>
PyMethodDef changing(const char* doc) noexcept {
    return member<Class, method_name, Use::exclusive, operation, Params...>(doc);
}

// A method that only reads the instance, under a shared use.
template <class Class, FixedString method_name, auto operation, class... Params>
PyMethodDef reading(const char* doc) noexcept {
    return member<Class, method_name, Use::shared, operation, Params...>(doc);
}

// derivative(x, order=1), taking x as __call__ does.
template <class Class>
PyMethodDef derivative_member(const char* doc) noexcept {
    PyObject* (*entry)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) noexcept = &derivative_entry<Class>;
    return {"derivative", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry)),
            METH_FASTCALL | METH_KEYWORDS, doc};
}

// integrate(a, b): the definite integral from a to b.
template <class Class>
PyMethodDef integrate_member(const char* doc) noexcept {
    return reading<Class, "integrate", &Class::Core::integrate, Float<"a">, Float<"b">>(doc);
}

inline constexpr PyMethodDef end_of_members = {nullptr, nullptr, 0, nullptr};

// A read-only property: `read(core)` under a shared use (a member function
// of the core, or a function taking the core), its result through
// to_python.
template <class Class, auto read>
PyObject* property_entry(PyObject* self, void* /*closure*/) noexcept {
    using Core = typename Class::Core;
    return guarded([&]() -> PyObject* {
        Instance<Core>* inst = instance<Core>(self);
        Borrow use = Borrow::take(inst->borrow, Use::shared);
        if (!use) {
            return nullptr;
        }
        return to_python(std::invoke(read, static_cast<const Core&>(inst->core)));
    });
}

// A property table row.
template <class Class, FixedString property_name, auto read>
PyGetSetDef property(const char* doc) noexcept {
    return {property_name.text, &property_entry<Class, read>, nullptr, doc, nullptr};
}

inline constexpr PyGetSetDef end_of_properties = {nullptr, nullptr, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------------
// Type objects

// Creates the type from its specification at the first request and keeps it
// in `cell` for the life of the process; its instances are called through
// the vectorcall entry at `vectorcall_offset`. Borrowed reference, or null
// with the error set.
PyObject* type_object(OnceCell<PyObject*>& cell, PyType_Spec& type_spec, Py_ssize_t vectorcall_offset) noexcept;

namespace detail {
// The type slot of a class's property table; a class without one gives the
// end of the slots (0) in its place.
template <class Class>
PyType_Slot properties_slot() noexcept {
    if constexpr (requires { Class::properties; }) {
        return {Py_tp_getset, Class::properties};
    } else {
        return {0, nullptr};
    }
}
}  // namespace detail

// The type object of a class description.
template <class Class>
PyObject* class_type() noexcept {
    using Core = typename Class::Core;
    static constexpr auto qualified_name = concat(FixedString("builtins."), Class::name);
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(detail::NewEntry<Class, typename Class::New>::function)},
        {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
        {Py_tp_repr, reinterpret_cast<void*>(&repr_entry<Class>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_entry<Class>)},
        {Py_tp_doc, const_cast<char*>(Class::doc)},
        {Py_tp_methods, Class::methods},
        detail::properties_slot<Class>(),
        {0, nullptr},
    };
    static PyType_Spec type_spec = {
        qualified_name.text, static_cast<int>(sizeof(Instance<Core>)), 0, Py_TPFLAGS_DEFAULT, slots,
    };
    static OnceCell<PyObject*> cell;
    return type_object(cell, type_spec, offsetof(Instance<Core>, call));
}

}  // namespace ondrivo::python
