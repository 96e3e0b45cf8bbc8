"""What a type checker sees through the installed stubs. Checked by mypy
(never run): every assert_type must hold, and the lines marked as errors
must be refused."""

import math
from fractions import Fraction
from typing import assert_type

import numpy as np
import numpy.typing as npt

import ondrivo

interp = ondrivo.CubicSplineInterpolator()
interp.fit([0.0, 1.0, 2.0], (0, 1, 4))
interp.fit(range(3), np.arange(3))

# The result follows the argument.
assert_type(interp(0.5), float)
assert_type(interp(1), float)
assert_type(interp(np.float32(0.5)), float)
assert_type(interp(Fraction(1, 2)), float)
assert_type(interp([0.5, 1.5]), list[float])
assert_type(interp((0.5, 1)), list[float])
assert_type(interp(np.linspace(0.0, 1.0, 5)), npt.NDArray[np.float64])
assert_type(interp(np.arange(3)), list[float])
assert_type(interp.num_segments(), int)
# derivative takes x as a call does.
assert_type(interp.derivative(0.5), float)
assert_type(interp.derivative(1, order=2), float)
assert_type(interp.derivative([0.5, 1.5], 0), list[float])
assert_type(interp.derivative(np.linspace(0.0, 1.0, 5), np.int64(3)), npt.NDArray[np.float64])
assert_type(interp.derivative(np.arange(3)), list[float])
assert_type(interp.integrate(0, 1.5), float)

# Every class, with its constructor parameters and extra methods.
assert_type(ondrivo.LinearInterpolator(), ondrivo.LinearInterpolator)
ondrivo.LinearInterpolator().update_y([1.0])
ondrivo.LinearInterpolator().add_point(x_new=1, y_new=2.0)
ondrivo.LagrangeInterpolator().add_point(1.0, 2.0)
assert_type(ondrivo.NewtonInterpolator().get_coefficients(), list[float])
ondrivo.QuadraticInterpolator().fit(x=[0.0, 1.0, 2.0], y=[0.0, 1.0, 4.0])
assert_type(ondrivo.HermiteInterpolator().get_coefficients(), list[float])
ondrivo.HermiteInterpolator().fit([0.0], [1.0], dy=[2.0])
squares = ondrivo.LeastSquaresInterpolator(degree=3)
assert_type(squares.get_degree(), int)
assert_type(squares.r_squared(), float)
rbf = ondrivo.RBFInterpolator(kernel="thin_plate_spline", epsilon=0.5)
assert_type(rbf.get_weights(), list[float])
cheb = ondrivo.ChebyshevInterpolator(16, 0.0, math.pi, use_clenshaw=np.True_)
assert_type(cheb.get_nodes(), list[float])
cheb.fit_function(math.sin)
cheb.set_method(False)
assert_type(ondrivo.__all__, list[str])
natural = ondrivo.CubicSplineInterpolator(bc_type="natural")
pair = ondrivo.CubicSplineInterpolator(bc_type=("not-a-knot", (1, 0.5)))
ondrivo.CubicSplineInterpolator(bc_type=[[2, 0], "clamped"])
ondrivo.CubicSplineInterpolator(bc_type=pair.bc_type)
ondrivo.CubicSplineInterpolator(bc_type="periodic").fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])
if isinstance(pair.bc_type, tuple):
    left, right = pair.bc_type
    if isinstance(right, tuple):
        assert_type(right[1], float)
assert_type(ondrivo.PchipInterpolator().num_segments(), int)
assert_type(ondrivo.AkimaInterpolator(method="makima"), ondrivo.AkimaInterpolator)
ondrivo.AkimaInterpolator(ondrivo.AkimaInterpolator().method)
assert_type(ondrivo.SteffenInterpolator()(np.linspace(0.0, 1.0, 3)), npt.NDArray[np.float64])
step = ondrivo.StepInterpolator("nearest")
step.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])
assert_type(step.integrate(0.0, 2.0), float)
ondrivo.StepInterpolator(kind=step.kind)

# Mistakes a checker catches.
ondrivo.LinearInterpolator(1)  # type: ignore[call-arg]
ondrivo.RBFInterpolator(kernel=3)  # type: ignore[arg-type]
interp("0.5")  # type: ignore[arg-type]
interp.fit([0.0], ["a"])  # type: ignore[list-item]
cheb.set_method(1)  # type: ignore[arg-type]
interp.derivative(0.5, 1.0)  # type: ignore[call-overload]
interp.integrate(0.0)  # type: ignore[call-arg]
ondrivo.CubicSplineInterpolator("natural")  # type: ignore[call-arg]
ondrivo.CubicSplineInterpolator(bc_type="periodc")  # type: ignore[arg-type]
ondrivo.CubicSplineInterpolator(bc_type=("natural", (3, 0.0)))  # type: ignore[arg-type]
natural.bc_type = "clamped"  # type: ignore[misc]
ondrivo.AkimaInterpolator("spline")  # type: ignore[arg-type]
ondrivo.StepInterpolator(kind="linear")  # type: ignore[arg-type]
ondrivo.StepInterpolator().num_segments()  # type: ignore[attr-defined]
