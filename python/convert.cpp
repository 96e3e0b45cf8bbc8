// The argument binder, the conversions and the results.

#include "convert.hpp"

#include <cstdint>
#include <new>

#include "ndarray.hpp"

namespace ondrivo::python {

// ---------------------------------------------------------------------------
// Argument binding

namespace {

// The keyword arguments of a call, in either calling convention.
class Keywords {
public:
    static Keywords vector(PyObject* kwnames, PyObject* const* values) noexcept {
        return Keywords(kwnames, values, nullptr);
    }
    static Keywords dict(PyObject* kwargs) noexcept { return Keywords(nullptr, nullptr, kwargs); }

    // The next (name, value) pair, both borrowed; false at the end.
    bool next(PyObject*& name, PyObject*& value) noexcept {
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

const char* plural(std::size_t n, const char* one, const char* many) noexcept { return n == 1 ? one : many; }

// "{class_name}.{method}()", composed only for a binding error.
std::string callable(const Signature& sig) { return std::string(sig.class_name) + "." + sig.method + "()"; }

// "{callable} missing 2 required positional arguments: 'x' and 'y'"
void raise_missing(const Signature& sig, std::span<PyObject* const> bound) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < sig.required; ++i) {
        if (bound[i] == nullptr) {
            missing.push_back(sig.names[i]);
        }
    }
    std::string message = callable(sig) + " missing " + count_text(missing.size()) +
                          " required positional " + plural(missing.size(), "argument", "arguments") + ": ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) {
            message += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        }
        message += '\'';
        message += missing[i];
        message += '\'';
    }
    raise_text(PyExc_TypeError, message.c_str());
}

// "{callable} takes [from {min} to ]{max} positional arguments but {given} {was|were} given",
// {max} counting the parameters that can be given by position.
void raise_too_many(const Signature& sig, std::size_t given) {
    std::string message = callable(sig) + " takes ";
    if (sig.required != sig.positional) {
        message += "from " + count_text(sig.required) + " to ";
    }
    message += count_text(sig.positional) + " positional arguments but " + count_text(given) + " " +
               plural(given, "was", "were") + " given";
    raise_text(PyExc_TypeError, message.c_str());
}

// Binds positional arguments, then keywords, then checks for missing ones;
// the first failing check decides.
bool bind(const Signature& sig, std::span<PyObject*> bound, PyObject* const* positional, std::size_t npositional,
          Keywords keywords) {
    const std::size_t nparams = sig.names.size();
    if (npositional > sig.positional) {
        raise_too_many(sig, npositional);
        return false;
    }
    for (std::size_t i = 0; i < npositional; ++i) {
        bound[i] = positional[i];
    }
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (keywords.next(name, value)) {
        if (!PyUnicode_Check(name)) {
            raise_format(PyExc_TypeError, "%s keywords must be strings", callable(sig).c_str());
            return false;
        }
        std::size_t i = 0;
        while (i < nparams && PyUnicode_CompareWithASCIIString(name, sig.names[i]) != 0) {
            ++i;
        }
        if (i == nparams) {
            raise_format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", callable(sig).c_str(), name);
            return false;
        }
        if (bound[i] != nullptr) {
            raise_format(PyExc_TypeError, "%s got multiple values for argument '%s'", callable(sig).c_str(),
                         sig.names[i]);
            return false;
        }
        bound[i] = value;
    }
    for (std::size_t i = 0; i < sig.required; ++i) {
        if (bound[i] == nullptr) {
            raise_missing(sig, bound);
            return false;
        }
    }
    return true;
}

}  // namespace

bool bind_vector(const Signature& sig, Bound& out, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const auto npositional = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
    return bind(sig, std::span(out).first(sig.names.size()), args, npositional,
                Keywords::vector(kwnames, args + npositional));
}

bool bind_tuple(const Signature& sig, Bound& out, PyObject* args, PyObject* kwargs) {
    const auto npositional = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    PyObject* const* positional = npositional == 0 ? nullptr : &PyTuple_GET_ITEM(args, 0);
    return bind(sig, std::span(out).first(sig.names.size()), positional, npositional, Keywords::dict(kwargs));
}

// ---------------------------------------------------------------------------
// Conversions

bool to_double(PyObject* obj, double& out) noexcept {
    if (PyFloat_CheckExact(obj)) {
        out = PyFloat_AS_DOUBLE(obj);
        return true;
    }
    // A complex number is refused before its float protocol (NumPy's) could
    // keep the real part and drop the rest. A float or an int cannot be one.
    if (!PyFloat_Check(obj) && !PyLong_Check(obj)) {
        switch (ndarray::complex_number(obj)) {
            case ndarray::Match::yes: {
                PyRef type_name = PyRef::steal(PyType_GetName(Py_TYPE(obj)));
                if (type_name) {
                    raise_format(PyExc_TypeError, "'%U' object is complex and cannot be converted to float",
                                 type_name.get());
                }
                return false;
            }
            case ndarray::Match::error:
                return false;
            case ndarray::Match::no:
                break;
        }
    }
    const double value = PyFloat_AsDouble(obj);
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
    if (n <= 0) {
        return;
    }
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
    switch (ndarray::read_float64_items(obj, out)) {
        case ndarray::Match::yes:
            return true;
        case ndarray::Match::error:
            return false;
        case ndarray::Match::no:
            break;
    }

    if (PyUnicode_Check(obj)) {
        raise_text(PyExc_TypeError, "'str' object cannot be converted to a list of floats");
        return false;
    }
    if (!PySequence_Check(obj)) {
        PyRef type_name = PyRef::steal(PyType_GetName(Py_TYPE(obj)));
        if (type_name) {
            raise_format(PyExc_TypeError, "'%U' object cannot be cast as 'Sequence'", type_name.get());
        }
        return false;
    }
    const Py_ssize_t n = PySequence_Size(obj);
    if (n < 0 && !clear_if_discardable()) {
        return false;
    }
    reserve_hint(out, n);

    PyRef iterator = PyRef::steal(PyObject_GetIter(obj));
    if (!iterator) {
        return false;
    }
    for (;;) {
        PyRef item = PyRef::steal(PyIter_Next(iterator.get()));
        if (!item) {
            return !PyErr_Occurred();
        }
        if (!append_item(item.get(), out)) {
            return false;
        }
    }
}

}  // namespace

bool to_doubles(PyObject* obj, std::vector<double>& out) {
    out.clear();
    if (!fill(obj, out)) {
        out = std::vector<double>();
        return false;
    }
    return true;
}

bool to_doubles_in(PyObject* obj, FloatsIn& out) {
    switch (ndarray::float64_view(obj, out.view)) {
        case ndarray::Match::yes:
            out.array = PyRef::borrow(obj);
            return true;
        case ndarray::Match::error:
            return false;
        case ndarray::Match::no:
            break;
    }
    return to_doubles(obj, out.owned);
}

void wrap_type_error(const char* name) noexcept {
    if (PyErr_Occurred() != PyExc_TypeError) {
        return;
    }
    PyRef original = take_exception();
    // Making the exception object can itself run out of memory.
    if (!Py_IS_TYPE(original.get(), reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        restore_exception(std::move(original));
        return;
    }
    PyRef message = PyRef::steal(PyObject_Str(original.get()));
    if (!message) {
        return;
    }
    PyRef cause = PyRef::steal(PyException_GetCause(original.get()));
    raise_format(PyExc_TypeError, "argument '%s': %U", name, message.get());
    if (cause && PyErr_Occurred() == PyExc_TypeError) {
        PyRef wrapped = take_exception();
        PyException_SetCause(wrapped.get(), cause.release());  // steals the cause
        restore_exception(std::move(wrapped));
    }
}

bool to_count(PyObject* obj, std::size_t& out) noexcept {
    // An int is read as it is; anything else must offer __index__.
    PyRef number = PyRef::steal(PyLong_Check(obj) ? Py_NewRef(obj) : PyNumber_Index(obj));
    if (!number) {
        return false;
    }
    const unsigned long long value = PyLong_AsUnsignedLongLong(number.get());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        return false;
    }
    if constexpr (sizeof(std::size_t) < sizeof(unsigned long long)) {
        if (value > SIZE_MAX) {
            raise_text(PyExc_OverflowError, "out of range integral type conversion attempted");
            return false;
        }
    }
    out = static_cast<std::size_t>(value);
    return true;
}

namespace {

// NumPy's boolean scalar, known by its type's name and module, so that
// recognising it never imports NumPy.
bool is_numpy_bool(PyObject* obj) noexcept {
    const std::string_view name = Py_TYPE(obj)->tp_name;
    return name == "numpy.bool_" || name == "numpy.bool";
}

// The name of the object's type, kept alive by `holder`; null with the
// error set when it cannot be had.
const char* type_name(PyObject* obj, PyRef& holder) noexcept {
    holder = PyRef::steal(PyType_GetName(Py_TYPE(obj)));
    return holder ? PyUnicode_AsUTF8(holder.get()) : nullptr;
}

}  // namespace

bool to_flag(PyObject* obj, bool& out) noexcept {
    if (Py_IS_TYPE(obj, &PyBool_Type)) {
        out = obj == Py_True;
        return true;
    }
    if (is_numpy_bool(obj)) {
        const int truth = PyObject_IsTrue(obj);
        if (truth < 0) {
            return false;
        }
        out = truth != 0;
        return true;
    }
    PyRef holder;
    if (const char* name = type_name(obj, holder)) {
        raise_format(PyExc_TypeError, "'%s' object cannot be cast as 'bool'", name);
    }
    return false;
}

bool to_text(PyObject* obj, std::string& out) {
    if (!PyUnicode_Check(obj)) {
        PyRef holder;
        if (const char* name = type_name(obj, holder)) {
            raise_format(PyExc_TypeError, "'%s' object cannot be cast as 'str'", name);
        }
        return false;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
    if (utf8 == nullptr) {
        return false;
    }
    out.assign(utf8, static_cast<std::size_t>(size));
    return true;
}

// ---------------------------------------------------------------------------
// Results

PyObject* raise_value_error(std::string_view message) noexcept {
    PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) {
        PyErr_SetObject(PyExc_ValueError, text.get());
    }
    return nullptr;
}

PyObject* to_python(Status status) noexcept {
    if (!status) {
        return raise_value_error(status.message());
    }
    Py_RETURN_NONE;
}

PyObject* list_of_floats(std::span<const double> values) noexcept {
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) {
        return nullptr;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = PyFloat_FromDouble(values[i]);  // new reference, stolen by the list
        if (item == nullptr) {
            return nullptr;
        }
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

std::string x_range_text(std::span<const double> x) {
    return "x range: [" + fixed_text(x.front(), 2) + ", " + fixed_text(x.back(), 2) + "]";
}

std::string float_repr(double value) {
    char* repr = PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);  // PyMem-allocated
    if (repr == nullptr) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    std::string out;
    try {
        out = repr;
    } catch (...) {
        PyMem_Free(repr);
        throw;
    }
    PyMem_Free(repr);
    return out;
}

PyObject* text(std::string_view utf8) noexcept {
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "strict");
}

}  // namespace ondrivo::python
