// HermiteInterpolator: the Python class over HermiteCore.

#include <string>

#include "classes.hpp"
#include "core/hermite_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

struct Hermite {
    using Core = HermiteCore;
    static constexpr FixedString name = "HermiteInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

const char* const Hermite::doc =
    "HermiteInterpolator()\n"
    "--\n"
    "\n"
    "Hermite Polynomial Interpolator";

std::string Hermite::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "HermiteInterpolator(not fitted)";
    }
    return "HermiteInterpolator(fitted with " + count_text(core.size()) + " points and derivatives)";
}

constexpr const char fit_doc[] =
    "fit($self, x, y, dy)\n"
    "--\n"
    "\n";

constexpr const char get_coefficients_doc[] =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

PyMethodDef Hermite::methods[] = {
    changing<Hermite, "fit", &Core::fit, Floats<"x">, Floats<"y">, Floats<"dy">>(fit_doc),
    reading<Hermite, "get_coefficients", &Core::coefficients_checked>(get_coefficients_doc),
    end_of_members,
};

}  // namespace

PyObject* hermite_interpolator_type() noexcept { return class_type<Hermite>(); }

}  // namespace ondrivo::python
