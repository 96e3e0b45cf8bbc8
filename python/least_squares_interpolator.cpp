// LeastSquaresInterpolator: the Python class over LeastSquaresCore.

#include <string>

#include "classes.hpp"
#include "core/least_squares_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// Class description handed to class_type below as its template argument: the core it wraps, the
// Python name, the constructor, the docstring, repr and the method table.
struct LeastSquares {
    using Core = LeastSquaresCore;
    // The same text opens repr and names the class in module.cpp's classes table, so a rename has
    // to touch all three.
    static constexpr FixedString name = "LeastSquaresInterpolator";
    // Any degree is accepted here; the fit compares it with the points.
    using New = Constructor<&Core::create, Count<"degree", 2>>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

// Only the signature header. A docstring that starts with the class name and a parameter list,
// then "--" and a blank line, gives the class its __text_signature__, so degree=2 here must agree
// with the default given to Count in New.
const char* const LeastSquares::doc =
    "LeastSquaresInterpolator(degree=2)\n"
    "--\n"
    "\n";

std::string LeastSquares::repr(const Core& core) {
    const std::string degree = count_text(core.degree());
    // The unfitted form still reports the degree, which the core gives whether fitted or not.
    if (!core.is_fitted()) {
        return "LeastSquaresInterpolator(degree=" + degree + ", not fitted)";
    }
    // R² as r_squared() gives it, with four decimals.
    const double r2 = core.r_squared().value();
    return "LeastSquaresInterpolator(degree=" + degree + ", fitted with " + count_text(core.size()) +
           " points, R\u00b2=" + fixed_text(r2, 4) + ")";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char get_coefficients_doc[] =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

constexpr const char get_degree_doc[] =
    "get_degree($self)\n"
    "--\n"
    "\n";

constexpr const char r_squared_doc[] =
    "r_squared($self)\n"
    "--\n"
    "\n";

// Worked case for degree 2 with c = [1, 0, 3], that is 1 + 3x²: order 1 gives c[1] + 2·c[2]·x =
// 6x, order 2 gives 6, and order 3 lies beyond the degree and gives 0.0.
constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the fitted polynomial at x: Horner's rule\n"
    "over the differentiated coefficients c[j + order] * k (k - 1) ...\n"
    "(k - order + 1), k = j + order; 0.0 beyond the degree.\n"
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

// Worked case with c = [1, 0, 3]: G(x) = x·(1 + 0·x/2 + x²), so integrate(0, 1) = G(1) − G(0) = 2
// − 0 = 2.0.
constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the fitted polynomial from a to b: G(b) - G(a),\n"
    "with G(x) Horner's rule over c[k] / (k + 1), times x.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// The Python names here must match the names that open each docstring's signature line. The table
// ends with the end_of_members sentinel, because CPython walks a PyMethodDef array until it
// reaches an empty entry.
PyMethodDef LeastSquares::methods[] = {
    changing<LeastSquares, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    reading<LeastSquares, "get_coefficients", &Core::coefficients_checked>(get_coefficients_doc),
    reading<LeastSquares, "get_degree", &Core::degree>(get_degree_doc),
    reading<LeastSquares, "r_squared", &Core::r_squared>(r_squared_doc),
    derivative_member<LeastSquares>(derivative_doc),
    integrate_member<LeastSquares>(integrate_doc),
    end_of_members,
};

}  // namespace

// module.cpp's register_class takes this result as a borrowed reference kept for the process, and
// treats null as a failed import.
PyObject* least_squares_interpolator_type() noexcept { return class_type<LeastSquares>(); }

}  // namespace ondrivo::python
