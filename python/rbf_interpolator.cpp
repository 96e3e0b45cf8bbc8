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
    // On failure the Status is moved out of the kernel Result and returned, converting to
    // Result<RbfCore> without any core being created.
    Result<RbfKernel> kernel = rbf_kernel_from_name(kernel_name);
    if (!kernel) {
        return std::move(kernel.status());
    }
    // Whatever RbfCore::create returns, core or failing Status, is passed through unchanged.
    return RbfCore::create(kernel.value(), epsilon);
}

// Traits for RBFInterpolator. Unlike the Quadratic traits, its New names a factory, so
// construction runs make_rbf, with kernel defaulting to "gaussian" and epsilon to 1.0.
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

// Kernel and epsilon appear in both states because they are set at construction; only the tail
// depends on the fit. Unfitted example: "RBFInterpolator(kernel='gaussian', epsilon=" then
// fixed_text(1.0, 2) and ", not fitted)".
std::string Rbf::repr(const Core& core) {
    const std::string head =
        std::string("RBFInterpolator(kernel='") + core.kernel_name() + "', epsilon=" + fixed_text(core.epsilon(), 2);
    if (!core.is_fitted()) {
        return head + ", not fitted)";
    }
    // The count comes from core.size(), not from a stored x array as in the other classes.
    return head + ", fitted with " + count_text(core.size()) + " points)";
}

// This holds only the signature line, which CPython still turns into a text signature for inspect.
constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char get_weights_doc[] =
    "get_weights($self)\n"
    "--\n"
    "\n";

constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolant at x: the sum over the\n"
    "centres c[i] of w[i] times the order-th derivative of the kernel at\n"
    "d = x - c[i]. The gaussian has orders up to 1024 (Hermite polynomials\n"
    "times the kernel); the linear kernel's first derivative is sign(d), 0.0 at a\n"
    "centre, and every higher order 0.0; the multiquadrics and the thin\n"
    "plate spline have orders 1 and 2 (the thin plate spline's second\n"
    "derivative is -inf at a centre) and refuse higher orders with\n"
    "ValueError, as the gaussian does beyond 1024. On centres the fit found\n"
    "equally spaced, the gaussian's derivatives of order 1 and above take\n"
    "the kernel's values from the recurrence of a batch's values, in single\n"
    "calls and batches alike, and agree with the sums above up to rounding.\n"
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

// As with derivative, the integral is handed to integrate_member; this text gives the closed-form
// antiderivative used for each kernel.
constexpr const char integrate_doc[] =
    "integrate($self, a, b)\n"
    "--\n"
    "\n"
    "The definite integral of the interpolant from a to b: the sum of w[i]\n"
    "times Phi(b - c[i]) - Phi(a - c[i]), Phi the kernel's antiderivative in\n"
    "closed form: (sqrt(pi) / (2 eps)) erf(eps d) for the gaussian (by erfc\n"
    "in the tails), (d sqrt((eps d)^2 + 1) + asinh(eps d) / eps) / 2,\n"
    "asinh(eps d) / eps, d^3 (3 ln|d| - 1) / 9 and d |d| / 2 for the others.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// Both x and y are read as Floats, and Core::fit is bound directly with no overload cast.
// get_weights maps to weights_checked through reading, with the signature get_weights($self).
PyMethodDef Rbf::methods[] = {
    changing<Rbf, "fit", &Core::fit, Floats<"x">, Floats<"y">>(fit_doc),
    reading<Rbf, "get_weights", &Core::weights_checked>(get_weights_doc),
    derivative_member<Rbf>(derivative_doc),
    integrate_member<Rbf>(integrate_doc),
    end_of_members,
};

}  // namespace

// This is the unit's one exported entry, giving the RBFInterpolator type object built from the Rbf
// traits.
PyObject* rbf_interpolator_type() noexcept { return class_type<Rbf>(); }

}  // namespace ondrivo::python
