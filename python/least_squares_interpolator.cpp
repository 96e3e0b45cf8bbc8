// LeastSquaresInterpolator: the Python class over LeastSquaresCore.

#include <string>

#include "classes.hpp"
#include "core/least_squares_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

struct LeastSquares {
    using Core = LeastSquaresCore;
    static constexpr FixedString name = "LeastSquaresInterpolator";
    // Any degree is accepted here; the fit compares it with the points.
    using New = Constructor<&Core::create, Count<"degree", 2>>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

const char* const LeastSquares::doc =
    "LeastSquaresInterpolator(degree=2)\n"
    "--\n"
    "\n";

std::string LeastSquares::repr(const Core& core) {
    const std::string degree = count_text(core.degree());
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

PyMethodDef LeastSquares::methods[] = {
    changing<LeastSquares, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    reading<LeastSquares, "get_coefficients", &Core::coefficients_checked>(get_coefficients_doc),
    reading<LeastSquares, "get_degree", &Core::degree>(get_degree_doc),
    reading<LeastSquares, "r_squared", &Core::r_squared>(r_squared_doc),
    end_of_members,
};

}  // namespace

PyObject* least_squares_interpolator_type() noexcept { return class_type<LeastSquares>(); }

}  // namespace ondrivo::python
