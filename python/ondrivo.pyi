# Type stubs of the extension module ondrivo: every class, its constructor
# and methods, and what a call returns for each kind of argument.
#
# Calling an interpolator: a float-like argument (float, int, bool, a NumPy
# scalar, anything with __float__ or __index__) gives a float; a
# one-dimensional float64 ndarray gives a new float64 ndarray; an ndarray of
# another dtype or shape, and any other sequence of float-likes, gives a
# list of floats. (A zero-dimensional array counts as float-like, and so,
# with a NumPy older than 2.x that still converts it, does a one-element
# array.) NumPy itself is optional at run time; without it the ndarray
# types below read as Any. derivative takes x in the same way, and its
# batches give per query exactly what a call of derivative with that one
# query gives (order 0 included), in every case below too.
#
# A one-dimensional float64 ndarray is read in place and must be contiguous:
# a strided view (a[::-1], a[::2], a column of a two-dimensional array) is
# refused with TypeError "The given array is not contiguous"; pass
# np.ascontiguousarray(a). Complex numbers (complex, NumPy complex scalars
# and arrays) are refused everywhere, never cut to their real part: with
# TypeError by fit and the other methods, with ValueError by a call.
#
# A batch gives per query the value of a call with that one query, except
# in these cases, where the two agree only up to rounding (the last bits):
# - LinearInterpolator, QuadraticInterpolator, CubicSplineInterpolator: a
#   sorted batch (every query >= the one before) finds each query's piece by
#   a forward walk with exact comparisons. A query exactly on an inner knot
#   then takes the piece to its left (linear, cubic spline), while a single
#   call on x that are not equally spaced takes the piece to its right (and
#   gives that knot's y exactly); on equally spaced x a single call computes
#   the piece from the query's distance to the first x, which for a query
#   within rounding of a knot can be the neighbour of the batch's piece.
#   A periodic spline moves the queries outside the data into the period in
#   chunks, and a chunk that comes out sorted is walked the same way, even
#   where the batch is not sorted. PchipInterpolator, AkimaInterpolator,
#   SteffenInterpolator and StepInterpolator give a single call's value to
#   every query of a batch.
# - ChebyshevInterpolator with Clenshaw's method: a batch maps each query to
#   [-1, 1] as x*s + o, with s = 2/(x_max - x_min) and o = -1 - x_min*s
#   formed once per batch; a single call as
#   ((x - x_min) + (x - x_min))/(x_max - x_min) - 1.
# - RBFInterpolator with the gaussian kernel on centres that the fit found
#   equally spaced: a batch sums by a recurrence of three exponentials per
#   query that takes the centres as lying exactly on the grid; a single call
#   sums one exponential per centre (derivatives of order 1 and above take
#   the recurrence in single calls too, so that theirs agree bit for bit).

from collections.abc import Callable, Sequence
from typing import Any, Literal, Self, SupportsFloat, SupportsIndex, TypeAlias, final, overload

import numpy as np
import numpy.typing as npt

__all__ = [
    "LinearInterpolator",
    "LagrangeInterpolator",
    "NewtonInterpolator",
    "QuadraticInterpolator",
    "CubicSplineInterpolator",
    "HermiteInterpolator",
    "LeastSquaresInterpolator",
    "RBFInterpolator",
    "ChebyshevInterpolator",
    "PchipInterpolator",
    "AkimaInterpolator",
    "SteffenInterpolator",
    "StepInterpolator",
]

_Real: TypeAlias = SupportsFloat | SupportsIndex
# Anything with a length whose items convert to float: lists, tuples,
# ranges, arrays.
_Reals: TypeAlias = Sequence[_Real] | npt.NDArray[Any]
_Float64Array: TypeAlias = npt.NDArray[np.float64]
_Flag: TypeAlias = bool | np.bool_
# The end conditions of a cubic spline, as the property gives them back
# (and as the constructor takes them); the constructor also takes lists
# for the pairs and any float-like value.
_SplineEndName: TypeAlias = Literal["not-a-knot", "natural", "clamped"]
_SplineEnd: TypeAlias = _SplineEndName | tuple[Literal[1, 2], float]
_BcType: TypeAlias = _SplineEndName | Literal["periodic"] | tuple[_SplineEnd, _SplineEnd]
_SplineEndIn: TypeAlias = _SplineEndName | tuple[Literal[1, 2], _Real] | list[int | _Real]
_BcTypeIn: TypeAlias = _BcType | tuple[_SplineEndIn, _SplineEndIn] | list[_SplineEndIn]

class _Interpolator:
    # Overloads are tried in order: arrays first, since an ndarray also
    # offers __float__.
    @overload
    def __call__(self, x: _Float64Array) -> _Float64Array: ...  # type: ignore[overload-overlap]
    @overload
    def __call__(self, x: npt.NDArray[Any]) -> list[float]: ...  # type: ignore[overload-overlap]
    @overload
    def __call__(self, x: _Real) -> float: ...
    @overload
    def __call__(self, x: Sequence[_Real]) -> list[float]: ...
    # The order-th derivative (order 0: the values), x taken as by __call__.
    @overload
    def derivative(self, x: _Float64Array, order: SupportsIndex = 1) -> _Float64Array: ...  # type: ignore[overload-overlap]
    @overload
    def derivative(self, x: npt.NDArray[Any], order: SupportsIndex = 1) -> list[float]: ...  # type: ignore[overload-overlap]
    @overload
    def derivative(self, x: _Real, order: SupportsIndex = 1) -> float: ...
    @overload
    def derivative(self, x: Sequence[_Real], order: SupportsIndex = 1) -> list[float]: ...
    def integrate(self, a: _Real, b: _Real) -> float:
        """The definite integral from a to b (negative for b < a)."""

@final
class LinearInterpolator(_Interpolator):
    """Piecewise linear interpolation; outside the data the end values hold."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to the points (x, y), sorted by x when they are not; x distinct."""
    def update_y(self, y: _Reals) -> None:
        """Replace the values at the fitted x."""
    def add_point(self, x_new: _Real, y_new: _Real) -> None:
        """Insert one point at its place; x_new must be new."""

@final
class LagrangeInterpolator(_Interpolator):
    """Barycentric Lagrange interpolation: the polynomial of degree n - 1 through n points."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to the points (x, y), in any order."""
    def update_y(self, y: _Reals) -> None:
        """Replace the values at the fitted nodes."""
    def add_point(self, x_new: _Real, y_new: _Real) -> None:
        """Add one node; x_new must be new."""

@final
class NewtonInterpolator(_Interpolator):
    """Newton divided differences: the polynomial of degree n - 1 through n points."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to the points (x, y), in any order."""
    def get_coefficients(self) -> list[float]:
        """The divided differences f[x0], f[x0, x1], ..."""

@final
class QuadraticInterpolator(_Interpolator):
    """Piecewise quadratic interpolation through overlapping triplets of points."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to at least 3 points with x strictly increasing."""

@final
class CubicSplineInterpolator(_Interpolator):
    """Cubic spline, not-a-knot ends unless bc_type says otherwise: 'natural',
    'clamped', 'periodic' (queries outside the data wrap into the period), or a
    pair (left, right) of 'not-a-knot', 'natural', 'clamped' and (order, value)."""

    def __new__(cls, *, bc_type: _BcTypeIn = "not-a-knot") -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to at least 2 points with x strictly increasing (periodic: y[0] == y[-1])."""
    def num_segments(self) -> int:
        """The number of cubic pieces, one fewer than the points."""
    @property
    def bc_type(self) -> _BcType:
        """The end conditions in force; passed back to the constructor it makes the same spline."""

@final
class HermiteInterpolator(_Interpolator):
    """The polynomial of degree 2n - 1 through n values and first derivatives."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals, dy: _Reals) -> None:
        """Fit to the values y and derivatives dy at x, in any order."""
    def get_coefficients(self) -> list[float]:
        """The 2n Newton-form coefficients over the doubled nodes."""

@final
class LeastSquaresInterpolator(_Interpolator):
    """The least-squares polynomial of a fixed degree."""

    def __new__(cls, degree: SupportsIndex = 2) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to at least degree + 1 points, in any order."""
    def get_coefficients(self) -> list[float]:
        """The degree + 1 coefficients, constant term first."""
    def get_degree(self) -> int: ...
    def r_squared(self) -> float:
        """The coefficient of determination of the fit on its own data."""

@final
class RBFInterpolator(_Interpolator):
    """Radial basis functions centred at the data: gaussian, multiquadric,
    inverse_multiquadric, thin_plate_spline or linear kernel, shape epsilon."""

    def __new__(cls, kernel: str = "gaussian", epsilon: _Real = 1.0) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to the points (x, y), in any order; x distinct."""
    def get_weights(self) -> list[float]:
        """One weight per centre, in the order of the fitted x."""

@final
class ChebyshevInterpolator(_Interpolator):
    """Interpolation at n_points Chebyshev nodes of [x_min, x_max] (default -1.0);
    queries outside the interval raise ValueError."""

    def __new__(
        cls, n_points: SupportsIndex = 10, x_min: _Real = ..., x_max: _Real = 1.0, use_clenshaw: _Flag = True
    ) -> Self: ...
    def get_nodes(self) -> list[float]:
        """The nodes, in descending order."""
    def fit(self, y: _Reals) -> None:
        """Fit to one value per node, in node order."""
    def fit_function(self, func: Callable[[float], _Real]) -> None:
        """Fit to func evaluated at each node."""
    def get_coefficients(self) -> list[float]:
        """The Chebyshev series coefficients c_0 ... c_{n-1}."""
    def set_method(self, use_clenshaw: _Flag) -> None:
        """Sum the series by Clenshaw's recurrence (True) or term by term."""

@final
class PchipInterpolator(_Interpolator):
    """Piecewise cubic Hermite interpolation with the monotone Fritsch-Butland slopes."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to at least 2 points with x strictly increasing."""
    def num_segments(self) -> int:
        """The number of cubic pieces, one fewer than the points."""

@final
class AkimaInterpolator(_Interpolator):
    """Piecewise cubic Hermite interpolation with Akima's slopes, or the modified (makima) ones."""

    def __new__(cls, method: Literal["akima", "makima"] = "akima") -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to at least 2 points with x strictly increasing."""
    def num_segments(self) -> int:
        """The number of cubic pieces, one fewer than the points."""
    @property
    def method(self) -> Literal["akima", "makima"]: ...

@final
class SteffenInterpolator(_Interpolator):
    """Piecewise cubic Hermite interpolation with Steffen's monotone slopes."""

    def __new__(cls) -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to at least 2 points with x strictly increasing."""
    def num_segments(self) -> int:
        """The number of cubic pieces, one fewer than the points."""

@final
class StepInterpolator(_Interpolator):
    """Piecewise constant interpolation: the value of the previous, the next or the
    nearest knot (at a midpoint the larger one); outside the data the end values hold."""

    def __new__(cls, kind: Literal["previous", "next", "nearest"] = "previous") -> Self: ...
    def fit(self, x: _Reals, y: _Reals) -> None:
        """Fit to the points (x, y), sorted by x when they are not; x distinct."""
    @property
    def kind(self) -> Literal["previous", "next", "nearest"]: ...
