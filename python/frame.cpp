// The shared frame: exception plumbing, once-cell waiting, the argument
// binder, the conversions, results and the borrow counter.

#include "frame.hpp"

#include <pythread.h>

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// Exceptions

PyRef take_exception() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    // On 3.12 and later the pending exception is taken as one object and the error indicator is
    // cleared. The caller owns the reference, which is null when nothing was pending.
    return PyRef::steal(PyErr_GetRaisedException());
#else
    // Before 3.12 the indicator holds three parts. Fetching them clears it, and normalizing turns
    // a raw value into an instance of its type, so one object can stand for the whole exception.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    // The traceback is put on the exception object itself, because only the value is kept. Without
    // this step, the frames of the error would be lost once it is restored.
    if (value != nullptr && traceback != nullptr) {
        PyException_SetTraceback(value, traceback);
    }
    // The type can be read back from the value's type, and the traceback now lives on the value,
    // so both references are dropped.
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return PyRef::steal(value);
#endif
}

// A null reference does nothing, so the result of take_exception when nothing was pending can be
// passed back unchecked.
void restore_exception(PyRef exc) noexcept {
    if (!exc) {
        return;
    }
#if PY_VERSION_HEX >= 0x030C0000
    // The interpreter takes ownership of the exception, so the reference is released rather than
    // lent.
    PyErr_SetRaisedException(exc.release());
#else
    PyObject* value = exc.release();
    // PyErr_Restore steals all three references: a new reference to the value's type, the released
    // value, and the new (possibly null) reference that PyException_GetTraceback returns.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, PyException_GetTraceback(value));
#endif
}

// Turns a C++ exception caught at the boundary into a Python one. The handlers run in order, and
// std::bad_alloc derives from std::exception, so its handler must come first to yield MemoryError
// rather than RuntimeError.
void raise_internal(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_Format(PyExc_RuntimeError, "internal error in ondrivo: %s", e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "internal error in ondrivo");
    }
}

// ---------------------------------------------------------------------------
// Once-cells

namespace detail {

unsigned long current_thread() noexcept { return PyThread_get_thread_ident(); }

// Blocks until the state no longer equals busy, with the GIL released. The thread holding the cell
// busy may need the GIL to finish, so waiting with it held could block both. The acquire order
// makes writes released before the state changed visible after the wait.
void wait_without_gil(const std::atomic<int>& state, int busy) noexcept {
    Py_BEGIN_ALLOW_THREADS
    state.wait(busy, std::memory_order_acquire);
    Py_END_ALLOW_THREADS
}

void raise_recursive_init() noexcept {
    PyErr_SetString(PyExc_RuntimeError, "ondrivo: recursive initialisation");
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Argument binding

namespace {

// The keyword arguments of a call, in either calling convention.
class Keywords {
public:
    // In the vectorcall convention, the keyword values follow the positional ones in the same
    // array, so the caller passes args offset by the positional count. kwnames is null when no
    // keywords were given.
    static Keywords vector(PyObject* kwnames, PyObject* const* values) noexcept {
        return Keywords(kwnames, values, nullptr);
    }
    static Keywords dict(PyObject* kwargs) noexcept { return Keywords(nullptr, nullptr, kwargs); }

    // The next (name, value) pair, both borrowed; false at the end.
    bool next(PyObject*& name, PyObject*& value) noexcept {
        // PyDict_Next advances pos_ itself. With neither a dict nor names (a tuple call without
        // keywords), the check below gives false at once.
        if (dict_ != nullptr) {
            return PyDict_Next(dict_, &pos_, &name, &value) != 0;
        }
        if (names_ == nullptr || pos_ >= PyTuple_GET_SIZE(names_)) {
            return false;
        }
        name = PyTuple_GET_ITEM(names_, pos_);
        value = values_[pos_];
        ++pos_;
        return true;
    }

private:
    Keywords(PyObject* names, PyObject* const* values, PyObject* dict) noexcept
        : names_(names), values_(values), dict_(dict) {}
    PyObject* names_;
    PyObject* const* values_;
    PyObject* dict_;
    Py_ssize_t pos_ = 0;
};

// Only exactly one takes the singular, so zero reads "0 arguments".
const char* plural(std::size_t n, const char* one, const char* many) noexcept { return n == 1 ? one : many; }

// "{callable} missing 2 required positional arguments: 'x' and 'y'"
void raise_missing(const Signature& sig, std::span<PyObject* const> bound) {
    // Only the first `required` slots are checked, since every later parameter has a default.
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < sig.required; ++i) {
        if (bound[i] == nullptr) {
            missing.push_back(sig.names[i]);
        }
    }
    std::string message = std::string(sig.callable) + " missing " + count_text(missing.size()) +
                          " required positional " + plural(missing.size(), "argument", "arguments") + ": ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) {
            // Two names join with " and ", e.g. 'x' and 'y'. Three or more use commas and a final
            // ", and ", e.g. 'x', 'y', and 'z'. A single name gets no separator.
            message += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        }
        message += '\'';
        message += missing[i];
        message += '\'';
    }
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

// "{callable} takes [from {min} to ]{max} positional arguments but {given} {was|were} given"
void raise_too_many(const Signature& sig, std::size_t given) {
    std::string message = std::string(sig.callable) + " takes ";
    // The range appears only when some parameter is optional. For example, with 2 names and 1
    // required, passing 3 gives "takes from 1 to 2 positional arguments but 3 were given".
    if (sig.required != sig.names.size()) {
        message += "from " + count_text(sig.required) + " to ";
    }
    message += count_text(sig.names.size()) + " positional arguments but " + count_text(given) + " " +
               plural(given, "was", "were") + " given";
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

// Binds positional arguments, then keywords, then checks for missing ones;
// the first failing check decides.
bool bind(const Signature& sig, std::span<PyObject*> bound, PyObject* const* positional, std::size_t npositional,
          Keywords keywords) {
    // Slots not filled by position must start null, because the duplicate and missing checks read
    // null as "not given".
    const std::size_t nparams = sig.names.size();
    // Too many positional arguments are refused before anything is stored, so `bound` is untouched
    // on that error.
    if (npositional > nparams) {
        raise_too_many(sig, npositional);
        return false;
    }
    for (std::size_t i = 0; i < npositional; ++i) {
        bound[i] = positional[i];
    }
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (keywords.next(name, value)) {
        // Non-str keyword names are refused before any comparison, since the name comparison
        // expects a str.
        if (!PyUnicode_Check(name)) {
            PyErr_Format(PyExc_TypeError, "%s keywords must be strings", sig.callable);
            return false;
        }
        std::size_t i = 0;
        // The parameters are few, so a linear scan by name is enough. The index found is the slot
        // the value goes to.
        while (i < nparams && PyUnicode_CompareWithASCIIString(name, sig.names[i]) != 0) {
            ++i;
        }
        if (i == nparams) {
            PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", sig.callable, name);
            return false;
        }
        // A filled slot means the parameter was already given by position or by an earlier
        // keyword. For example, f(1, x=2) fails when x is the first parameter.
        if (bound[i] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", sig.callable, sig.names[i]);
            return false;
        }
        bound[i] = value;
    }
    // Missing arguments are checked only after all keywords are bound, so a required one given by
    // keyword counts. raise_missing then names every missing argument, not just the first.
    for (std::size_t i = 0; i < sig.required; ++i) {
        if (bound[i] == nullptr) {
            raise_missing(sig, bound);
            return false;
        }
    }
    return true;
}

}  // namespace

bool bind_vector(Args& out, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // PyVectorcall_NARGS masks off the flag bit that a vectorcall caller may set in nargs, leaving
    // the plain positional count.
    const auto npositional = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
    // The span covers only as many slots as the signature has names, so bind never reads or writes
    // beyond them.
    return bind(*out.sig_, std::span(out.obj_).first(out.sig_->names.size()), args, npositional,
                Keywords::vector(kwnames, args + npositional));
}

bool bind_tuple(Args& out, PyObject* args, PyObject* kwargs) {
    const auto npositional = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    // An empty tuple has no item 0 whose address could be taken, so null is passed, and bind reads
    // no positional argument then.
    PyObject* const* positional = npositional == 0 ? nullptr : &PyTuple_GET_ITEM(args, 0);
    return bind(*out.sig_, std::span(out.obj_).first(out.sig_->names.size()), positional, npositional,
                Keywords::dict(kwargs));
}

bool Args::to_double(std::size_t i, double& out) const {
    if (!python::to_double(obj_[i], out)) {
        // The parameter's name is taken from the signature at the same index, so the TypeError
        // says which argument failed.
        wrap_type_error(sig_->names[i]);
        return false;
    }
    return true;
}

bool Args::to_doubles(std::size_t i, std::vector<double>& out) const {
    if (!python::to_doubles(obj_[i], out)) {
        wrap_type_error(sig_->names[i]);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Conversions

bool to_double(PyObject* obj, double& out) noexcept {
    // An exact float is read without the protocol call. Subclasses and other types go through
    // PyFloat_AsDouble, which may run their __float__ or __index__.
    if (PyFloat_CheckExact(obj)) {
        out = PyFloat_AS_DOUBLE(obj);
        return true;
    }
    const double value = PyFloat_AsDouble(obj);
    // -1.0 is also an ordinary result, so it counts as a failure only when an error is pending.
    if (value == -1.0 && PyErr_Occurred()) {
        return false;
    }
    out = value;
    return true;
}

namespace {

// Appends the float value of one item; the item is kept alive while Python
// code of its own (__float__, __index__) may run.
bool append_item(PyObject* item, std::vector<double>& out) {
    double value = 0.0;
    if (PyFloat_CheckExact(item)) {
        value = PyFloat_AS_DOUBLE(item);
    } else {
        // The item is held by an owned reference while its own __float__ runs, since that code may
        // drop the container's reference to it.
        PyRef owned = PyRef::borrow(item);
        if (!to_double(owned.get(), value)) {
            return false;
        }
    }
    out.push_back(value);
    return true;
}

// Reserves for a reported length; a length that cannot be had is a hint
// only, so a failure here (an absurd __len__) reserves nothing.
void reserve_hint(std::vector<double>& out, Py_ssize_t n) noexcept {
    // Zero, or the negative result of a failed length query, reserves nothing.
    if (n <= 0) {
        return;
    }
    // Any failure here is swallowed, including bad_alloc for a huge reported length: the loop then
    // grows the vector as items arrive.
    try {
        out.reserve(static_cast<std::size_t>(n));
    } catch (...) {
    }
}

bool fill(PyObject* obj, std::vector<double>& out) {
    // An exact list, walked as its iterator walks it: the length is read
    // again at every step, since an item's __float__ may change the list.
    if (PyList_CheckExact(obj)) {
        reserve_hint(out, PyList_GET_SIZE(obj));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i) {
            if (!append_item(PyList_GET_ITEM(obj, i), out)) {  // borrowed
                return false;
            }
        }
        return true;
    }
    // An exact tuple cannot change while we read it.
    if (PyTuple_CheckExact(obj)) {
        const Py_ssize_t n = PyTuple_GET_SIZE(obj);
        reserve_hint(out, n);
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (!append_item(PyTuple_GET_ITEM(obj, i), out)) {  // borrowed
                return false;
            }
        }
        return true;
    }

    // A float64 NumPy array, read without a Python object per item.
    if (ndarray::read_float64_items(obj, out)) {
        return true;
    }

    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "'str' object cannot be converted to a list of floats");
        return false;
    }
    if (!PySequence_Check(obj)) {
        // PyType_GetName gives a new reference, or null with an error set. Either way, false is
        // returned with an exception pending.
        PyRef type_name = PyRef::steal(PyType_GetName(Py_TYPE(obj)));
        if (type_name) {
            PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as 'Sequence'", type_name.get());
        }
        return false;
    }
    const Py_ssize_t n = PySequence_Size(obj);
    // A failed length query (e.g. no __len__) is cleared: the length is only a hint, and iteration
    // decides the contents.
    if (n < 0) {
        PyErr_Clear();
    }
    reserve_hint(out, n);

    PyRef iterator = PyRef::steal(PyObject_GetIter(obj));
    if (!iterator) {
        return false;
    }
    for (;;) {
        PyRef item = PyRef::steal(PyIter_Next(iterator.get()));
        if (!item) {
            // PyIter_Next returns null both at the end and on error. PyErr_Occurred tells the two
            // apart, so a clean end is success.
            return !PyErr_Occurred();
        }
        if (!append_item(item.get(), out)) {
            return false;
        }
    }
}

}  // namespace

bool to_doubles(PyObject* obj, std::vector<double>& out) {
    // The vector is cleared first, so a reused vector ends up holding only this object's items.
    out.clear();
    if (!fill(obj, out)) {
        // Assigning a new vector frees the capacity as well as the size, so a failed conversion
        // leaves nothing allocated.
        out = std::vector<double>();
        return false;
    }
    return true;
}

void wrap_type_error(const char* name) noexcept {
    // PyErr_Occurred gives the pending type. Only an exact TypeError is wrapped; subclasses and
    // other exceptions pass unchanged.
    if (PyErr_Occurred() != PyExc_TypeError) {
        return;
    }
    PyRef original = take_exception();
    PyRef message = PyRef::steal(PyObject_Str(original.get()));
    // If str() of the original fails, that newer exception stays pending in place of the original.
    if (!message) {
        return;
    }
    PyRef cause = PyRef::steal(PyException_GetCause(original.get()));
    // A message m for a parameter x becomes "argument 'x': m". The new exception replaces the
    // original, which was already taken off the indicator.
    PyErr_Format(PyExc_TypeError, "argument '%s': %U", name, message.get());
    if (cause) {
        // The new error is taken back out only to attach the original's cause to it, then raised
        // again.
        PyRef wrapped = take_exception();
        PyException_SetCause(wrapped.get(), cause.release());  // steals the cause
        restore_exception(std::move(wrapped));
    }
}

// ---------------------------------------------------------------------------
// Results

PyObject* raise_value_error(std::string_view message) noexcept {
    // With "replace" decoding, malformed UTF-8 in a core message becomes replacement characters
    // instead of a decode error. If decoding still fails, its error stays pending, and null is
    // returned either way.
    PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) {
        PyErr_SetObject(PyExc_ValueError, text.get());
    }
    return nullptr;
}

PyObject* none_or_raise(Status status) noexcept {
    if (!status) {
        return raise_value_error(status.message());
    }
    Py_RETURN_NONE;
}

PyObject* list_of_floats(std::span<const double> values) noexcept {
    // PyList_New gives a list of null slots. The owning reference frees a partly filled list on an
    // early return, and deallocating a list skips null slots.
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) {
        return nullptr;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = PyFloat_FromDouble(values[i]);  // new reference, stolen by the list
        if (item == nullptr) {
            return nullptr;
        }
        // SET_ITEM steals the item and does not release the slot's old content, which is null in a
        // fresh list.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

PyObject* text(const std::string& utf8) noexcept {
    // Strict decoding means invalid UTF-8 raises UnicodeDecodeError, and the result is then null.
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "strict");
}

// ---------------------------------------------------------------------------
// Borrow counter

Borrow Borrow::take(BorrowCounter& counter, Kind kind) noexcept {
    // The counter is 0 when free, -1 when held exclusively, and otherwise the number of shared
    // borrows. A strong compare-exchange is used because a spurious failure here would raise
    // "Already borrowed" wrongly.
    if (kind == Kind::exclusive) {
        std::int32_t expected = 0;
        if (!counter.compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
            PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
            // A Borrow with a null counter marks a refused borrow, and its destructor does
            // nothing.
            return Borrow(nullptr, kind);
        }
        return Borrow(&counter, kind);
    }
    // A shared borrow increments the count unless it is held exclusively. A failed weak
    // compare-exchange reloads `current`, and the loop retries.
    std::int32_t current = counter.load(std::memory_order_relaxed);
    for (;;) {
        if (current == -1) {
            PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
            return Borrow(nullptr, kind);
        }
        if (counter.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            return Borrow(&counter, kind);
        }
    }
}

Borrow::~Borrow() {
    if (counter_ == nullptr) {
        return;
    }
    if (kind_ == Kind::exclusive) {
        // Only the exclusive holder could have left -1 there, so storing 0 frees it. The release
        // order publishes the holder's writes to the next acquirer.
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
        // A failed conversion is cleared: false from here means only that x is no scalar, so no
        // exception may be left pending.
        PyErr_Clear();
        return false;
    }
    return true;
}

PyObject* raise_not_evaluable() noexcept {
    // Whatever error was pending is cleared first, so only this ValueError reaches the caller.
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "Input must be a float, list of floats, or NumPy array");
    return nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Types

PyObject* class_type(OnceCell<PyObject*>& cell, PyType_Spec& type_spec) noexcept {
    try {
        PyObject* const* type = cell.get([&type_spec](PyObject*& out) {
            out = PyType_FromSpec(&type_spec);  // new reference, kept for the process
            return out != nullptr;
        });
        // A null from the cell means creation failed, with the exception left set by
        // PyType_FromSpec.
        return type == nullptr ? nullptr : *type;
    } catch (...) {
        // Anything the cell throws becomes a Python exception, so no C++ exception crosses into
        // the interpreter.
        raise_internal(std::current_exception());
        return nullptr;
    }
}

}  // namespace ondrivo::python
