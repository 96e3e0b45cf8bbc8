// ChebyshevInterpolator: the Python class over ChebyshevCore. The core picks
// the abscissae; fit takes one ordinate per node, and fit_function asks a
// Python callable for them.

#include <string>
#include <vector>

#include "classes.hpp"
#include "core/chebyshev_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

struct Chebyshev {
    using Core = ChebyshevCore;
    static constexpr FixedString name = "ChebyshevInterpolator";
    using New = Constructor<&Core::create, Count<"n_points", std::size_t{10}>, Float<"x_min", -1.0>,
                            Float<"x_max", 1.0>, Flag<"use_clenshaw", true>>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// The signature line shows "..." for the default of x_min, which is -1.0.
const char* const Chebyshev::doc =
    "ChebyshevInterpolator(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)\n"
    "--\n"
    "\n";

std::string Chebyshev::repr(const Core& core) {
    return "ChebyshevInterpolator(n_points=" + count_text(core.n_points()) + ", x_range=[" +
           fixed_text(core.x_min(), 2) + ", " + fixed_text(core.x_max(), 2) +
           "], method=" + (core.use_clenshaw() ? "Clenshaw" : "Direct") +
           (core.is_fitted() ? ", fitted)" : ", not fitted)");
}

// Calls func once per node, in the order of the nodes, with the node as a
// float, and fits the values it returns. Runs under the exclusive use, so
// func cannot reach this instance. A call that raises, or a result that is
// no float, ends it with that very exception; the core is not touched then.
PyObject* fit_function(ChebyshevCore& core, PyObject* func) {
    std::vector<double> y;
    y.reserve(core.n_points());
    for (const double node : core.nodes()) {
        PyRef x = PyRef::steal(PyFloat_FromDouble(node));
        if (!x) {
            return nullptr;
        }
        PyRef result = PyRef::steal(PyObject_CallOneArg(func, x.get()));
        if (!result) {
            return nullptr;
        }
        double value = 0.0;
        if (!to_double(result.get(), value)) {
            return nullptr;
        }
        y.push_back(value);
    }
    return to_python(core.fit(y));
}

constexpr const char get_nodes_doc[] =
    "get_nodes($self)\n"
    "--\n"
    "\n";

constexpr const char fit_doc[] =
    "fit($self, y)\n"
    "--\n"
    "\n";

constexpr const char fit_function_doc[] =
    "fit_function($self, func)\n"
    "--\n"
    "\n";

constexpr const char get_coefficients_doc[] =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

constexpr const char set_method_doc[] =
    "set_method($self, use_clenshaw)\n"
    "--\n"
    "\n";

constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the Chebyshev series at x: the series\n"
    "differentiated order times, each time R[k-1] = R[k+1] + 2k E[k] and\n"
    "D[k] = R[k] * s, D[0] = (R[0] * 0.5) * s with s = 2 / (x_max - x_min),\n"
    "summed by Clenshaw's recurrence; 0.0 from order n_points on. x outside\n"
    "[x_min, x_max] is refused as in evaluation.\n"
    "\n"
    "x is taken as in a call: a float gives a float, a list or another\n"
    "sequence of floats a list, a one-dimensional float64 NumPy array a new\n"
    "array. order is an int >= 0; order 0 gives the values themselves, bit\n"
    "for bit.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted, or x is of no accepted kind\n"
    "TypeError\n"
    "    If order is not an int\n"
    "OverflowError\n"
    "    If order is negative";

constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the Chebyshev series from a to b:\n"
    "(F(t_b) - F(t_a)) * ((x_max - x_min) * 0.5), F the series\n"
    "I[k] = (c[k-1] - c[k+1]) / (2k), I[1] = c[0] - c[2] * 0.5, I[0] = 0,\n"
    "summed by Clenshaw's recurrence. a or b outside [x_min, x_max] is\n"
    "refused as in evaluation.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

PyMethodDef Chebyshev::methods[] = {
    reading<Chebyshev, "get_nodes", &Core::nodes>(get_nodes_doc),
    changing<Chebyshev, "fit", &Core::fit, FloatsReadIn<"y">>(fit_doc),
    changing<Chebyshev, "fit_function", &fit_function, Object<"func">>(fit_function_doc),
    reading<Chebyshev, "get_coefficients", &Core::coefficients_checked>(get_coefficients_doc),
    changing<Chebyshev, "set_method", &Core::set_method, Flag<"use_clenshaw">>(set_method_doc),
    derivative_member<Chebyshev>(derivative_doc),
    integrate_member<Chebyshev>(integrate_doc),
    end_of_members,
};

}  // namespace

PyObject* chebyshev_interpolator_type() noexcept { return class_type<Chebyshev>(); }

}  // namespace ondrivo::python
