// LagrangeInterpolator: the Python class over LagrangeCore.

#include <string>

#include "classes.hpp"
#include "core/lagrange_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

struct Lagrange {
    using Core = LagrangeCore;
    static constexpr FixedString name = "LagrangeInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

const char* const Lagrange::doc =
    "LagrangeInterpolator()\n"
    "--\n"
    "\n";

std::string Lagrange::repr(const Core& core) {
    if (!core.is_fitted()) {
        return "LagrangeInterpolator(barycentric, not fitted)";
    }
    return "LagrangeInterpolator(barycentric, fitted with " + count_text(core.size()) + " points)";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char update_y_doc[] =
    "update_y($self, y)\n"
    "--\n"
    "\n";

constexpr const char add_point_doc[] =
    "add_point($self, x_new, y_new)\n"
    "--\n"
    "\n";

PyMethodDef Lagrange::methods[] = {
    changing<Lagrange, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    changing<Lagrange, "update_y", &Core::update_y, Floats<"y">>(update_y_doc),
    changing<Lagrange, "add_point", &Core::add_point, Float<"x_new">, Float<"y_new">>(add_point_doc),
    end_of_members,
};

}  // namespace

PyObject* lagrange_interpolator_type() noexcept { return class_type<Lagrange>(); }

}  // namespace ondrivo::python
