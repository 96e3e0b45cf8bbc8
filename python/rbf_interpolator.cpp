// RBFInterpolator: the Python class over RbfCore.

#include <string>
#include <utility>

#include "classes.hpp"
#include "core/rbf_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// The kernel is named by text: its name is resolved before the core is
// created, so an unknown name is reported before a bad ε.
Result<RbfCore> make_rbf(std::string kernel_name, double epsilon) {
    Result<RbfKernel> kernel = rbf_kernel_from_name(kernel_name);
    if (!kernel) {
        return std::move(kernel.status());
    }
    return RbfCore::create(kernel.value(), epsilon);
}

struct Rbf {
    using Core = RbfCore;
    static constexpr FixedString name = "RBFInterpolator";
    using New = Constructor<&make_rbf, Text<"kernel", FixedString("gaussian")>, Float<"epsilon", 1.0>>;
    static const char* const doc;
    static std::string repr(const Core& core);
    static PyMethodDef methods[];
};

const char* const Rbf::doc =
    "RBFInterpolator(kernel=\"gaussian\", epsilon=1.0)\n"
    "--\n"
    "\n"
    "A thin Python layer around the shared RBF core implementation.";

std::string Rbf::repr(const Core& core) {
    const std::string head =
        std::string("RBFInterpolator(kernel='") + core.kernel_name() + "', epsilon=" + fixed_text(core.epsilon(), 2);
    if (!core.is_fitted()) {
        return head + ", not fitted)";
    }
    return head + ", fitted with " + count_text(core.size()) + " points)";
}

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char get_weights_doc[] =
    "get_weights($self)\n"
    "--\n"
    "\n";

PyMethodDef Rbf::methods[] = {
    changing<Rbf, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    reading<Rbf, "get_weights", &Core::weights_checked>(get_weights_doc),
    end_of_members,
};

}  // namespace

PyObject* rbf_interpolator_type() noexcept { return class_type<Rbf>(); }

}  // namespace ondrivo::python
