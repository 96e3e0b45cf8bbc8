// PchipInterpolator, AkimaInterpolator, SteffenInterpolator: the Python
// classes over the piecewise cubic Hermite cores, which differ only in the
// rule that gives the slopes at the knots.

#include <string>

#include "classes.hpp"
#include "core/slope_cubic_core.hpp"
#include "slots.hpp"

namespace ondrivo::python {
namespace {

// "{head}fitted with {n} points, {n-1} segments, x range: [...])" or
// "{head}not fitted)", head ending in "(" or ", ".
template <class Core>
std::string pieces_repr(std::string head, const Core& core) {
    // The unfitted branch returns before x_values or segments is read.
    if (!core.is_fitted()) {
        return head + "not fitted)";
    }
    const auto x = core.x_values();
    // The segment count is taken from the fitted segments, not derived from the point count. For 5
    // points with method 'makima' the text starts "AkimaInterpolator(method='makima', fitted with
    // 5 points, " and continues with the segment count.
    return head + "fitted with " + count_text(x.size()) + " points, " + count_text(core.segments().size()) +
           " segments, " + x_range_text(x) + ")";
}

// The fit that reads y where it lies (a float64 array in place).
template <class Core>
constexpr auto fit_reading_y = static_cast<Status (Core::*)(std::vector<double>, std::span<const double>)>(&Core::fit);

// The members the three classes share.

constexpr const char fit_doc[] =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Computes the slope at every knot by the class's rule, then the cubic\n"
    "piece on each interval that takes the values and slopes at its two\n"
    "knots. Two points give the straight line.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points (must be strictly increasing)\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths\n"
    "    If fewer than 2 data points are provided\n"
    "    If x values are not strictly increasing";

// One doc array serves the num_segments member of all three classes, just as fit_doc,
// derivative_doc and integrate_doc serve theirs.
constexpr const char num_segments_doc[] =
    "num_segments($self)\n"
    "--\n"
    "\n"
    "Get the number of cubic segments\n"
    "\n"
    "Returns\n"
    "-------\n"
    "int\n"
    "    Number of cubic polynomial segments (n_points - 1)\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// This text is shared because the formulas use only the stored piece coefficients a, b, c and d,
// whichever slope rule produced them.
constexpr const char derivative_doc[] =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolant at x: that of the piece\n"
    "a + b t + c t^2 + d t^3, t = x - x[i], that evaluation selects for x\n"
    "(the end pieces continued outside the data):\n"
    "((3d) * t + 2c) * t + b, then (6d) * t + 2c, then 6d, and 0.0 from\n"
    "order 4 on. Order 1 at a knot is the slope the fit computed there; the\n"
    "second derivative jumps at the knots.\n"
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
    "The definite integral of the interpolant from a to b: from left to\n"
    "right, each selected piece (the end pieces continued) over its part\n"
    "[u, v] of [a, b], F(v - x[i]) - F(u - x[i]) with\n"
    "F(t) = ((((d * 0.25) * t + c/3) * t + b * 0.5) * t + a) * t.\n"
    "\n"
    "b < a gives the negative of the integral from b to a, and a == b gives\n"
    "0.0.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// ---------------------------------------------------------------------------
// PCHIP

struct Pchip {
    using Core = PchipCore;
    // This is the Python-visible class name, and repr writes the same name by hand in its head.
    static constexpr FixedString name = "PchipInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    // The head ends in "(", so the fitted text reads "PchipInterpolator(fitted with ..." directly.
    static std::string repr(const Core& core) { return pieces_repr("PchipInterpolator(", core); }
    static PyMethodDef methods[];
};

const char* const Pchip::doc =
    "PchipInterpolator()\n"
    "--\n"
    "\n"
    "Monotone Piecewise Cubic Hermite Interpolator (PCHIP)\n"
    "\n"
    "A stateful interpolator whose cubic pieces take the data values and\n"
    "the Fritsch-Butland slopes at the knots: C\u00b9 continuous, and monotone\n"
    "wherever the data are, without overshoot.\n"
    "\n"
    "With h[k] = x[k+1] - x[k] and the secants m[k] = (y[k+1] - y[k]) / h[k],\n"
    "the slope at an inner knot k is 0 where m[k-1] and m[k] differ in sign\n"
    "or either is 0, and otherwise the weighted harmonic mean\n"
    "(w1 + w2) / (w1 / m[k-1] + w2 / m[k]) with w1 = 2 h[k] + h[k-1] and\n"
    "w2 = h[k] + 2 h[k-1]. The end slope is the one-sided three-point slope\n"
    "((2 h[0] + h[1]) m[0] - h[0] m[1]) / (h[0] + h[1]) (mirrored at the\n"
    "right end), 0 where its sign is not that of m[0], and 3 m[0] where the\n"
    "secants change sign and it exceeds 3 |m[0]|. Outside the data the end\n"
    "pieces extrapolate.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `segments` - Pre-computed cubic polynomial segments\n"
    "* `fitted` - Whether the interpolator has been fitted";

// fit goes through fit_reading_y<PchipCore>, the static_cast that picks the (vector, span)
// overload of fit, so x is read as Floats and y in place as FloatsReadIn. num_segments is a
// no-argument reading member over Core::num_segments.
PyMethodDef Pchip::methods[] = {
    changing<Pchip, "fit", fit_reading_y<PchipCore>, Floats<"x">, FloatsReadIn<"y">>(fit_doc),
    reading<Pchip, "num_segments", &Core::num_segments>(num_segments_doc),
    derivative_member<Pchip>(derivative_doc),
    integrate_member<Pchip>(integrate_doc),
    end_of_members,
};

// ---------------------------------------------------------------------------
// Akima

// The method is named by text: 'akima' or 'makima', exactly.
Result<AkimaCore> make_akima(std::string method) {
    // The comparison is exact and case-sensitive, so "Akima", "MAKIMA" or " akima" all fall
    // through to the failing Status.
    if (method == "akima") {
        // The chosen method is stored in the core's AkimaSlopes rule, which method_name reads
        // back.
        return AkimaCore(AkimaSlopes{AkimaMethod::akima});
    }
    if (method == "makima") {
        return AkimaCore(AkimaSlopes{AkimaMethod::makima});
    }
    // This returns a failing Status, so no AkimaCore is created; the text names both accepted
    // values.
    return Status::fixed("method must be 'akima' or 'makima'");
}

const char* method_name(const AkimaCore& core) noexcept {
    // Only makima is tested, so any other method value reads back as "akima", which matches the
    // two values make_akima can create.
    return core.rule().method == AkimaMethod::makima ? "makima" : "akima";
}

// The method property: a new str.
PyObject* method_of(const AkimaCore& core) noexcept { return PyUnicode_FromString(method_name(core)); }

struct Akima {
    using Core = AkimaCore;
    static constexpr FixedString name = "AkimaInterpolator";
    using New = Constructor<&make_akima, Text<"method", FixedString("akima")>>;
    static const char* const doc;
    // The head ends in ", ", so the state follows the method, as in
    // "AkimaInterpolator(method='akima', not fitted)" for an unfitted default instance.
    static std::string repr(const Core& core) {
        return pieces_repr(std::string("AkimaInterpolator(method='") + method_name(core) + "', ", core);
    }
    static PyMethodDef methods[];
    // Of the three classes, only Akima declares properties, for its method.
    static PyGetSetDef properties[];
};

// Secant extension example: m[0] = 1 and m[1] = 2 give m[-1] = 2*1 - 2 = 0 and m[-2] = 2*0 - 1 =
// -1. The two extra secants on each end let the slope formula, which needs m[k-2] through m[k+1],
// reach the first and last knots.
const char* const Akima::doc =
    "AkimaInterpolator(method='akima')\n"
    "--\n"
    "\n"
    "Akima Piecewise Cubic Hermite Interpolator\n"
    "\n"
    "A stateful interpolator whose cubic pieces take the data values and\n"
    "Akima's slopes at the knots: C\u00b9 continuous, and close to the data\n"
    "between outliers, which move only their neighbourhood.\n"
    "\n"
    "With the secants m[k] = (y[k+1] - y[k]) / (x[k+1] - x[k]), continued by\n"
    "two on each end (m[-1] = 2 m[0] - m[1], m[-2] = 2 m[-1] - m[0], and\n"
    "alike on the right), the slope at knot k is\n"
    "(f1 m[k-1] + f2 m[k]) / (f1 + f2) with f1 = |m[k+1] - m[k]| and\n"
    "f2 = |m[k-1] - m[k-2]|; where f1 + f2 is 0 (not above 1e-9 times its\n"
    "largest value over the knots), the mean (m[k-2] + m[k+1]) / 2. The\n"
    "modified method ('makima') adds |m[k+1] + m[k]| / 2 to f1 and\n"
    "|m[k-1] + m[k-2]| / 2 to f2, which keeps flat runs flat and avoids\n"
    "overshoot where the data are constant. Outside the data the end pieces\n"
    "extrapolate.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "method : str\n"
    "    'akima' (the default) or 'makima'\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If method is another text\n"
    "TypeError\n"
    "    If method is not a str\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `method` - The slope rule, 'akima' or 'makima' (read only)\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `segments` - Pre-computed cubic polynomial segments\n"
    "* `fitted` - Whether the interpolator has been fitted";

// This has the same member set as Pchip, with AkimaCore's fit overload; the method property is
// declared separately below.
PyMethodDef Akima::methods[] = {
    changing<Akima, "fit", fit_reading_y<AkimaCore>, Floats<"x">, FloatsReadIn<"y">>(fit_doc),
    reading<Akima, "num_segments", &Core::num_segments>(num_segments_doc),
    derivative_member<Akima>(derivative_doc),
    integrate_member<Akima>(integrate_doc),
    end_of_members,
};

// method_of builds a new str on each read, and a null from PyUnicode_FromString carries the Python
// exception out. The array ends with end_of_properties because CPython scans a PyGetSetDef array
// to a zero entry.
PyGetSetDef Akima::properties[] = {
    property<Akima, "method", &method_of>("The slope rule: 'akima' or 'makima' (read only)."),
    end_of_properties,
};

// ---------------------------------------------------------------------------
// Steffen

struct Steffen {
    using Core = SteffenCore;
    // This is the registered class name, and repr repeats it as its head.
    static constexpr FixedString name = "SteffenInterpolator";
    using New = Constructor<>;
    static const char* const doc;
    // Same shape as Pchip: the head ends in "(", giving for example "SteffenInterpolator(not
    // fitted)".
    static std::string repr(const Core& core) { return pieces_repr("SteffenInterpolator(", core); }
    static PyMethodDef methods[];
};

// Worked inner slope: with h = 1, m[k-1] = 1 and m[k] = 3 give p = (1 + 3) / 2 = 2 and a slope of
// (1 + 1) * min(1, 3, 1) = 2. With m[k-1] = -1 instead, the signs cancel and the slope is 0.
const char* const Steffen::doc =
    "SteffenInterpolator()\n"
    "--\n"
    "\n"
    "Steffen Monotone Piecewise Cubic Interpolator\n"
    "\n"
    "A stateful interpolator whose cubic pieces take the data values and\n"
    "Steffen's (1990) slopes at the knots: C\u00b9 continuous, monotone\n"
    "wherever the data are, and no extremum but at a knot.\n"
    "\n"
    "With h[k] = x[k+1] - x[k] and the secants m[k] = (y[k+1] - y[k]) / h[k],\n"
    "the slope at an inner knot k starts from p = (m[k-1] h[k] + m[k] h[k-1])\n"
    "/ (h[k-1] + h[k]), the slope of the parabola through the three points,\n"
    "and is (sign(m[k-1]) + sign(m[k])) min(|m[k-1]|, |m[k]|, |p| / 2): 0\n"
    "where the secants differ in sign, and never more than twice the smaller\n"
    "secant. The end slopes are the end secants m[0] and m[n-2]. Outside the\n"
    "data the end pieces extrapolate.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `segments` - Pre-computed cubic polynomial segments\n"
    "* `fitted` - Whether the interpolator has been fitted";

// Same members as Pchip, with the fit overload picked for SteffenCore and no properties.
PyMethodDef Steffen::methods[] = {
    changing<Steffen, "fit", fit_reading_y<SteffenCore>, Floats<"x">, FloatsReadIn<"y">>(fit_doc),
    reading<Steffen, "num_segments", &Core::num_segments>(num_segments_doc),
    derivative_member<Steffen>(derivative_doc),
    integrate_member<Steffen>(integrate_doc),
    end_of_members,
};

}  // namespace

// These are the three exported entries, one per class, each giving the type object built from its
// traits struct.
PyObject* pchip_interpolator_type() noexcept { return class_type<Pchip>(); }
PyObject* akima_interpolator_type() noexcept { return class_type<Akima>(); }
PyObject* steffen_interpolator_type() noexcept { return class_type<Steffen>(); }

}  // namespace ondrivo::python
