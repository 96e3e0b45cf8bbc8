"""derivative(x, order=1) and integrate(a, b) on every class.

- The frame: derivative takes x exactly as __call__ does (every argument
  kind, its result kind and its refusals), order 0 is the call itself, a
  batch gives each point's derivative bit for bit, the binding and order
  texts, not fitted, and the borrow rules (x's items and order's __index__
  run under the shared use, which a fit inside them cannot break).
- The mathematics, per class: derivatives against central differences,
  integrals against the values (their derivative in b), additive, reversed
  and empty, exact for data of the method's own degree, orders beyond a
  polynomial's degree 0.
- The peers where they compute the same function: SciPy's not-a-knot
  CubicSpline (derivatives 1 to 3, integrals, extrapolated ends included),
  KroghInterpolator (Hermite, Newton), BarycentricInterpolator (Lagrange),
  numpy.polynomial's chebder/chebint (Chebyshev), polyder/polyint (least
  squares) and trapezoids over numpy.interp (linear integrals).
"""

import inspect
import math

import numpy as np
import numpy.polynomial.chebyshev as cheb
import pytest
import scipy
from scipy.interpolate import BarycentricInterpolator, CubicSpline, KroghInterpolator

import ondrivo
from conftest import class_params
from members import Fresh, outcome
from test_borrow import CallsBack


def bits(values):
    return [float(v).hex() for v in values]


def agree(got, want, tolerance):
    """got equals want to `tolerance` relative to the largest |want|; gives
    that relative distance."""
    got = np.asarray(got, dtype=float)
    want = np.asarray(want, dtype=float)
    scale = max(float(np.max(np.abs(want))), 1e-300)
    distance = float(np.max(np.abs(got - want))) / scale
    assert distance <= tolerance, (distance, got, want)
    return distance


# ---------------------------------------------------------------------------
# The frame, over every class

Q = [0.3, 1.0, -0.5, 0.75, 0.5]


def argument_kinds():
    """Every kind of x that __call__ takes or refuses."""
    return [
        0.3, 1, True, np.float64(0.3), np.array(0.3), Q, tuple(Q), range(2), np.array(Q),
        np.array(Q, dtype=np.float32), np.array([0, 1]), np.array([Q, Q]), np.arange(4.0)[::2],
        np.linspace(-0.5, 1.0, 300), "0.5", [0.5, "a"], Fresh(lambda: (v for v in Q)), None, 1j,
    ]


def made(kind):
    return kind.make() if isinstance(kind, Fresh) else kind


@class_params()
def test_order_zero_is_the_call_for_every_argument_kind(case):
    """The same result kind and refusals as the call; each point's value as
    the call of that point alone gives it (a batch's own paths, such as the
    sorted cursor or Chebyshev's batch mapping, may round differently)."""
    obj = case.fitted()
    for kind in argument_kinds():
        expected = outcome(lambda: obj(made(kind)))
        got = outcome(lambda: obj.derivative(made(kind), 0))
        assert outcome(lambda: obj.derivative(x=made(kind), order=0)) == got, kind
        if expected[0] == "ok" and expected[1] in ("list", "ndarray"):
            points = [float(v) for v in made(kind)]
            assert got == (expected[0], expected[1], bits([obj(v) for v in points])), kind
        else:
            assert got == expected, kind


@class_params()
@pytest.mark.parametrize("order", [1, 2, 3])
def test_each_kind_gives_the_pointwise_derivatives_bit_for_bit(case, order):
    obj = case.fitted()
    rng = np.random.default_rng(order)
    lo, hi = (-1.0, 1.0) if case.name == "ChebyshevInterpolator" else (-0.75, 3.5)
    queries = [*rng.uniform(lo, hi, 70), *np.linspace(lo, hi, 70), 0.0, 1.0]
    one_by_one = [obj.derivative(q, order) for q in queries]
    assert all(type(v) is float for v in one_by_one)
    array = np.array(queries)
    result = obj.derivative(array, order)
    assert type(result) is np.ndarray and result.dtype == np.float64 and result is not array
    assert bits(result) == bits(one_by_one)
    assert bits(obj.derivative(queries, order)) == bits(one_by_one)
    assert bits(obj.derivative(tuple(queries), order)) == bits(one_by_one)
    for kind in (1, True, np.float64(0.5), np.int64(1)):
        assert obj.derivative(kind, order).hex() == obj.derivative(float(kind), order).hex()
    assert bits(obj.derivative(array.astype(np.float32), order)) == bits(
        obj.derivative([float(v) for v in array.astype(np.float32)], order))
    assert obj.derivative(np.array([], dtype=np.float64), order).shape == (0,)
    assert obj.derivative([], order) == []


@class_params()
def test_unfitted_refusals_are_the_calls(case):
    obj = case.cls(*{"LeastSquaresInterpolator": (2,), "RBFInterpolator": ("gaussian", 1.0),
                     "ChebyshevInterpolator": (10, -1.0, 1.0, True), "AkimaInterpolator": ("makima",),
                     "StepInterpolator": ("nearest",)}.get(case.name, ()))
    for call in (lambda: obj.derivative(0.5), lambda: obj.derivative([0.5], 3), lambda: obj.derivative(np.ones(3)),
                 lambda: obj.integrate(0.0, 0.5), lambda: obj.integrate(0.5, 0.5)):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == case.not_fitted
    # An empty batch answers as the call does.
    assert outcome(lambda: obj.derivative([], 2)) == outcome(lambda: obj([]))


@class_params()
def test_binding_order_and_integrate_texts(case):
    obj = case.fitted()
    name = case.name
    refusals = [
        (lambda: obj.derivative(), TypeError, f"{name}.derivative() missing 1 required positional argument: 'x'"),
        (lambda: obj.derivative(0.5, 1, 2), TypeError,
         f"{name}.derivative() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda: obj.derivative(0.5, n=1), TypeError, f"{name}.derivative() got an unexpected keyword argument 'n'"),
        (lambda: obj.derivative(0.5, 1.0), TypeError,
         "argument 'order': 'float' object cannot be interpreted as an integer"),
        (lambda: obj.derivative(0.5, "1"), TypeError,
         "argument 'order': 'str' object cannot be interpreted as an integer"),
        (lambda: obj.derivative(0.5, -1), OverflowError, "can't convert negative int to unsigned"),
        (lambda: obj.derivative(0.5, 2**64), OverflowError, "int too big to convert"),
        (lambda: obj.derivative("0.5"), ValueError, "Input must be a float, list of floats, or NumPy array"),
        (lambda: obj.integrate(0.5), TypeError, f"{name}.integrate() missing 1 required positional argument: 'b'"),
        (lambda: obj.integrate("a", 1.0), TypeError, "argument 'a': must be real number, not str"),
        (lambda: obj.integrate(0.0, None), TypeError, "argument 'b': must be real number, not NoneType"),
    ]
    for call, error, text in refusals:
        with pytest.raises(error) as caught:
            call()
        assert type(caught.value) is error and str(caught.value) == text
    # The order converts after x is bound and before x is looked at.
    with pytest.raises(OverflowError):
        obj.derivative("not evaluable", -1)
    assert obj.derivative(0.5, np.int64(2)) == obj.derivative(0.5, 2)
    assert obj.derivative(0.5, True) == obj.derivative(0.5)
    assert obj.derivative.__text_signature__ == "($self, x, order=1)"
    assert obj.integrate.__text_signature__ == "($self, a, b)"
    assert str(inspect.signature(obj.derivative)) == "(x, order=1)"
    assert obj.derivative.__doc__.splitlines()[0].startswith("The order-th derivative")
    assert obj.integrate.__doc__.splitlines()[0].startswith("The definite integral")
    assert type(obj.integrate(0, 1)) is float and obj.integrate(0, 1) == obj.integrate(0.0, 1.0)


@class_params()
def test_integrals_reverse_vanish_and_add_up(case):
    obj = case.fitted()
    a, b, c = (-0.75, 0.2, 0.9) if case.name == "ChebyshevInterpolator" else (-0.75, 1.3, 3.5)
    whole = obj.integrate(a, c)
    assert obj.integrate(c, a) == -whole
    assert obj.integrate(b, b) == 0.0
    parts = obj.integrate(a, b) + obj.integrate(b, c)
    assert math.isclose(parts, whole, rel_tol=1e-13, abs_tol=1e-13 * abs(obj.integrate(a, b)))


class IndexCallsBack:
    """An order whose __index__ runs `action` first."""

    def __init__(self, action):
        self.action = action
        self.caught = None

    def __index__(self):
        try:
            self.action()
        except RuntimeError as error:
            self.caught = error
        return 1


@class_params()
def test_a_fit_inside_the_arguments_is_refused(case):
    obj = case.fitted()
    refit = lambda: case.fit(obj)  # noqa: E731
    expected = obj.derivative(0.5)
    for x in (CallsBack(refit, swallow=True), [CallsBack(refit, swallow=True)]):
        got = obj.derivative(x)
        back = x if isinstance(x, CallsBack) else x[0]
        assert str(back.caught) == "Already borrowed"
        assert (got if isinstance(got, float) else got[0]) == expected
    order = IndexCallsBack(refit)
    assert obj.derivative(np.array([0.5, 0.5]), order).tolist() == [expected, expected]
    assert str(order.caught) == "Already borrowed"
    area = obj.integrate(0.0, 0.5)
    bound = CallsBack(refit, swallow=True)
    assert obj.integrate(0.0, bound) == area
    assert str(bound.caught) == "Already borrowed"


def test_within_an_exclusive_use_every_kind_is_refused_before_its_order_converts():
    obj = ondrivo.ChebyshevInterpolator(6, -1.0, 1.0)
    seen = []

    def func(x):
        for call in (lambda: obj.derivative(0.5), lambda: obj.derivative(np.array([0.5, 0.25])),
                     lambda: obj.derivative([0.5], 2), lambda: obj.derivative(0.5, -1), lambda: obj.integrate(0.0, 1.0)):
            try:
                call()
            except RuntimeError as error:
                seen.append(str(error))
        return x

    obj.fit_function(func)
    assert seen == ["Already mutably borrowed"] * 5 * 6


def test_chebyshev_refuses_points_outside_as_the_call_does():
    obj = ondrivo.ChebyshevInterpolator(8, -1.0, 2.0)
    obj.fit_function(math.cos)
    for x in (2.5, -1.5, [0.0, 3.0], np.array([0.0, 3.0])):
        assert outcome(lambda: obj.derivative(x)) == outcome(lambda: obj(x))
    for a, b in ((-1.5, 0.0), (0.0, 2.5), (3.0, 3.0)):
        with pytest.raises(ValueError, match=r"^x value .* is outside interpolation range \[-1\.0000, 2\.0000\]$"):
            obj.integrate(a, b)
    assert obj.integrate(-1.0, 2.0) == -obj.integrate(2.0, -1.0)


# ---------------------------------------------------------------------------
# The mathematics, per class


def f(x):
    return np.sin(1.3 * x) + 0.2 * x * x


def made_fitted(name, x, y, dy=None):
    """An instance of the class fitted to f's samples at x (Chebyshev at its own nodes on [x[0], x[-1]])."""
    if name == "ChebyshevInterpolator":
        obj = ondrivo.ChebyshevInterpolator(len(x), float(x[0]), float(x[-1]))
        obj.fit_function(lambda t: float(f(t)))
        return obj
    obj = {
        "LeastSquaresInterpolator": lambda: ondrivo.LeastSquaresInterpolator(4),
        "RBFInterpolator": lambda: ondrivo.RBFInterpolator("multiquadric", 1.0),
    }.get(name, getattr(ondrivo, name))()
    if name == "HermiteInterpolator":
        obj.fit(x, y, dy)
    else:
        obj.fit(x, y)
    return obj


ALL = ["LinearInterpolator", "QuadraticInterpolator", "CubicSplineInterpolator", "HermiteInterpolator",
       "LagrangeInterpolator", "NewtonInterpolator", "ChebyshevInterpolator", "LeastSquaresInterpolator",
       "RBFInterpolator", "PchipInterpolator", "AkimaInterpolator", "SteffenInterpolator", "StepInterpolator"]
# The orders the class's derivative is smooth enough in between the knots
# for a central difference to check.
# (the multiquadric RBF has orders 1 and 2 only).
ORDERS = {"LinearInterpolator": 1, "QuadraticInterpolator": 2, "CubicSplineInterpolator": 3, "RBFInterpolator": 2}


@pytest.mark.parametrize("name", ALL)
def test_derivatives_match_central_differences_of_the_lower_order(name):
    x = np.linspace(0.0, 3.0, 9)
    obj = made_fitted(name, x, f(x), 1.3 * np.cos(1.3 * x) + 0.4 * x)
    # Between the knots, and beyond the data where the class goes on.
    points = (x[:-1] + x[1:]) / 2 + 0.01
    if name != "ChebyshevInterpolator":
        points = np.concatenate([points, [-0.4, 3.4]])
    h = 1e-5
    for order in range(1, ORDERS.get(name, 4) + 1):
        got = obj.derivative(points, order)
        lower_right = obj.derivative(points + h, order - 1)
        lower_left = obj.derivative(points - h, order - 1)
        agree(got, (lower_right - lower_left) / (2 * h), 1e-6 * 10 ** order)


@pytest.mark.parametrize("name", ALL)
def test_integrals_have_the_values_as_their_derivative(name):
    x = np.linspace(0.0, 3.0, 9)
    obj = made_fitted(name, x, f(x), 1.3 * np.cos(1.3 * x) + 0.4 * x)
    ends = np.array([0.4, 1.1, 2.3, 2.9] + ([] if name == "ChebyshevInterpolator" else [-0.5, 3.6]))
    h = 1e-5
    slopes = [(obj.integrate(0.2, b + h) - obj.integrate(0.2, b - h)) / (2 * h) for b in ends]
    agree(slopes, obj(ends), 1e-8)


# (class, degree of the method, the class's instance fitted to a polynomial
# of that degree, the polynomial's coefficients constant term first, the
# interval where the class reproduces it)
def exact_cases():
    cubic = np.array([0.5, -1.0, 0.75, 0.25])
    cases = []
    x4 = np.array([-1.0, 0.5, 1.25, 2.0])
    p3 = np.polynomial.Polynomial(cubic)
    for name in ("LagrangeInterpolator", "NewtonInterpolator"):
        obj = getattr(ondrivo, name)()
        obj.fit(x4[::-1], p3(x4[::-1]))
        cases.append((name, obj, p3, (-2.0, 3.0), 3))
    hermite = ondrivo.HermiteInterpolator()
    hermite.fit([0.0, 1.5], p3(np.array([0.0, 1.5])), p3.deriv()(np.array([0.0, 1.5])))
    cases.append(("HermiteInterpolator", hermite, p3, (-1.0, 2.5), 3))
    x = np.array([-1.0, -0.2, 0.4, 1.5, 2.0, 3.0])
    spline = ondrivo.CubicSplineInterpolator()
    spline.fit(x, p3(x))
    cases.append(("CubicSplineInterpolator", spline, p3, (-2.0, 4.0), 3))
    p2 = np.polynomial.Polynomial([1.0, -1.0, 0.5])
    quadratic = ondrivo.QuadraticInterpolator()
    quadratic.fit(x, p2(x))
    cases.append(("QuadraticInterpolator", quadratic, p2, (-2.0, 4.0), 2))
    p1 = np.polynomial.Polynomial([-1.0, 2.0])
    linear = ondrivo.LinearInterpolator()
    linear.fit(x[::-1], p1(x[::-1]))
    cases.append(("LinearInterpolator", linear, p1, (-1.0, 3.0), 1))
    chebyshev = ondrivo.ChebyshevInterpolator(6, -1.0, 2.0)
    chebyshev.fit_function(lambda t: float(p3(t)))
    cases.append(("ChebyshevInterpolator", chebyshev, p3, (-1.0, 2.0), 5))
    squares = ondrivo.LeastSquaresInterpolator(3)
    xs = np.linspace(-1.0, 1.0, 11)
    squares.fit(xs, p3(xs))
    cases.append(("LeastSquaresInterpolator", squares, p3, (-2.0, 2.0), 3))
    return cases


@pytest.mark.parametrize("case", exact_cases(), ids=lambda case: case[0])
def test_exact_for_data_of_the_methods_own_degree(case):
    name, obj, p, (lo, hi), degree = case
    q = np.linspace(lo, hi, 23)[1:-1]  # inside: linear's slope is 0 at its end knots
    for order in range(1, 4):
        agree(obj.derivative(q, order), p.deriv(order)(q) if order <= p.degree() else np.zeros_like(q), 1e-11)
    antiderivative = p.integ()
    for a, b in ((lo, hi), (hi, lo), (lo + 0.3, hi - 0.7), (0.1, 0.1)):
        assert math.isclose(obj.integrate(a, b), antiderivative(b) - antiderivative(a), rel_tol=1e-12,
                            abs_tol=1e-13 * abs(antiderivative(hi) - antiderivative(lo)))
    # Beyond the method's degree the derivative of a polynomial is 0.
    assert set(obj.derivative(q, degree + 1).tolist()) == {0.0}
    assert set(obj.derivative(q, degree + 9).tolist()) == {0.0}


def test_rbf_orders_per_kernel():
    x = [0.0, 0.5, 1.25, 2.0]
    y = [1.0, -0.5, 0.25, 2.0]
    for kernel in ("multiquadric", "inverse_multiquadric", "thin_plate_spline"):
        obj = ondrivo.RBFInterpolator(kernel, 1.5)
        obj.fit(x, y)
        assert math.isfinite(obj.derivative(0.3, 2))
        for call in (lambda: obj.derivative(0.3, 3), lambda: obj.derivative(np.array([0.3, 0.4]), 3)):
            with pytest.raises(ValueError, match="^RBF derivatives of order 3 and above are available for the "
                                                 "gaussian and linear kernels only$"):
                call()
    linear = ondrivo.RBFInterpolator("linear", 1.0)
    linear.fit(x, y)
    assert linear.derivative([0.3, 0.5, 1.0], 2) == [0.0, 0.0, 0.0]
    gaussian = ondrivo.RBFInterpolator("gaussian", 1.0)
    gaussian.fit(x, y)
    h = 1e-4
    for order in range(1, 7):
        slope = (gaussian.derivative(0.7 + h, order - 1) - gaussian.derivative(0.7 - h, order - 1)) / (2 * h)
        assert math.isclose(gaussian.derivative(0.7, order), slope, rel_tol=1e-5, abs_tol=1e-5)


def test_any_order_answers_at_once(run_python):
    """An order far beyond any degree costs no more than a low one: a
    polynomial's derivative is 0 there, and a kernel's is refused or
    computed without a loop over the order. (A subprocess, so that a call
    that would run for hours fails the test at its timeout.)"""
    out = run_python("""
        import ondrivo
        made = [ondrivo.LinearInterpolator(), ondrivo.QuadraticInterpolator(), ondrivo.CubicSplineInterpolator(),
                ondrivo.LagrangeInterpolator(), ondrivo.NewtonInterpolator(), ondrivo.LeastSquaresInterpolator(2),
                ondrivo.PchipInterpolator(),
                ondrivo.AkimaInterpolator("makima"), ondrivo.SteffenInterpolator(), ondrivo.StepInterpolator()]
        for obj in made:
            obj.fit([0.0, 0.5, 1.25, 2.0], [1.0, -0.5, 0.25, 2.0])
        hermite = ondrivo.HermiteInterpolator()
        hermite.fit([0.0, 1.0], [1.0, 2.0], [0.0, 1.0])
        chebyshev = ondrivo.ChebyshevInterpolator(8, 0.0, 2.0)
        chebyshev.fit_function(lambda t: t * t)
        periodic = ondrivo.CubicSplineInterpolator(bc_type="periodic")
        periodic.fit([0.0, 0.5, 1.25, 2.0], [1.0, -0.5, 0.25, 1.0])
        made += [hermite, chebyshev, periodic]
        for kernel in ("gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"):
            obj = ondrivo.RBFInterpolator(kernel, 1.0)
            obj.fit([0.0, 0.5, 1.25, 2.0], [1.0, -0.5, 0.25, 2.0])
            made.append(obj)
        for obj in made:
            for order in (2**31, 2**62):
                try:
                    obj.derivative(0.75, order)
                    obj.derivative([0.75, 1.5], order)
                except ValueError:
                    pass
        print("done")
    """)
    assert out == "done"


def test_linear_slopes_follow_the_segment_that_evaluation_selects():
    obj = ondrivo.LinearInterpolator()
    obj.fit([2.0, 0.0, 1.0], [5.0, 1.0, 2.0])  # sorted on fit: slopes 1, 3
    q = [-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0]
    # 0 at and beyond the end knots, where the end values are held.
    assert obj.derivative(q) == [0.0, 0.0, 1.0, 3.0, 3.0, 0.0, 0.0]
    assert bits(obj.derivative(np.array(sorted(q)))) == bits(obj.derivative(sorted(q)))
    assert obj.derivative(q, 2) == [0.0] * 7
    # The held ends are rectangles; the pieces trapezoids.
    assert obj.integrate(-1.0, 3.0) == 1.0 + 1.5 + 3.5 + 5.0


# ---------------------------------------------------------------------------
# The peers


def test_cubic_spline_agrees_with_scipy_derivatives_and_integrals():
    rng = np.random.default_rng(7)
    for n in (4, 5, 17, 60):
        x = np.sort(rng.uniform(-3.0, 5.0, n))
        y = rng.normal(size=n)
        obj = ondrivo.CubicSplineInterpolator()
        obj.fit(x, y)
        peer = CubicSpline(x, y, bc_type="not-a-knot")
        q = np.concatenate([rng.uniform(-4.0, 6.0, 300), x])
        for order in (1, 2, 3):
            agree(obj.derivative(q, order), peer(q, order), 1e-10)
            agree(obj.derivative(np.sort(q), order), peer(np.sort(q), order), 1e-10)
        bounds = [(x[0], x[-1]), (-4.0, 6.0), (5.5, -3.5), (x[1], x[1] + 1e-3), (-4.0, -3.5), (0.1, 0.2)]
        got = [obj.integrate(a, b) for a, b in bounds]
        want = [peer.integrate(a, b, extrapolate=True) for a, b in bounds]
        agree(got, want, 1e-11)


def test_hermite_and_newton_agree_with_krogh():
    x = np.array([0.0, 0.4, 1.1, 1.5, 2.0, 2.6])
    q = np.linspace(-0.3, 2.9, 41)
    hermite = ondrivo.HermiteInterpolator()
    y, dy = f(x), 1.3 * np.cos(1.3 * x) + 0.4 * x
    hermite.fit(x, y, dy)
    peer = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    every = peer.derivatives(q, der=5)
    for order in range(1, 5):
        agree(hermite.derivative(q, order), peer.derivative(q, der=order), 1e-8)
        agree(hermite.derivative(q, order), every[order], 1e-8)
    newton = ondrivo.NewtonInterpolator()
    newton.fit(x[::-1], y[::-1])
    peer = KroghInterpolator(x, y)
    for order in range(1, 6):
        agree(newton.derivative(q, order), peer.derivative(q, der=order), 1e-9)
    assert set(newton.derivative(q, 6).tolist()) == {0.0}


@pytest.mark.skipif(tuple(int(p) for p in scipy.__version__.split(".")[:2]) < (1, 12),
                    reason="BarycentricInterpolator.derivative came with SciPy 1.12")
def test_lagrange_agrees_with_scipy_barycentric_derivative():
    n = 12
    x = np.cos(np.pi * (np.arange(n) + 0.5) / n) * 1.5 + 0.5
    obj = ondrivo.LagrangeInterpolator()
    obj.fit(x, f(x))
    peer = BarycentricInterpolator(x, f(x))
    q = np.concatenate([np.linspace(-1.2, 2.2, 57), x[:4]])  # nodes included
    for order in (1, 2, 3):
        agree(obj.derivative(q, order), peer.derivative(q, der=order), 1e-8)


def test_chebyshev_agrees_with_numpy_chebder_and_chebint():
    a, b, n = -1.0, 2.5, 14
    obj = ondrivo.ChebyshevInterpolator(n, a, b)
    obj.fit_function(lambda t: float(f(t)))
    nodes = np.array(obj.get_nodes())
    t_nodes = (2 * nodes - (a + b)) / (b - a)
    coefficients = cheb.chebfit(t_nodes, f(nodes), n - 1)
    q = np.linspace(a, b, 61)
    t = (2 * q - (a + b)) / (b - a)
    for order in (1, 2, 3):
        want = cheb.chebval(t, cheb.chebder(coefficients, order)) * (2 / (b - a)) ** order
        agree(obj.derivative(q, order), want, 1e-10)
    integral = cheb.chebint(coefficients)
    ends = [(a, b), (b, a), (0.0, 1.7), (-0.5, -0.4)]
    got = [obj.integrate(lo, hi) for lo, hi in ends]
    want = [(cheb.chebval((2 * hi - (a + b)) / (b - a), integral) - cheb.chebval((2 * lo - (a + b)) / (b - a), integral))
            * (b - a) / 2 for lo, hi in ends]
    agree(got, want, 1e-12)


def test_least_squares_agrees_with_numpy_polyder_and_polyint():
    rng = np.random.default_rng(3)
    x = rng.uniform(-1.0, 2.0, 40)
    y = f(x) + rng.normal(scale=0.05, size=40)
    for degree in (0, 1, 3, 5):
        obj = ondrivo.LeastSquaresInterpolator(degree)
        obj.fit(x, y)
        highest_first = np.array(obj.get_coefficients())[::-1]
        q = np.linspace(-1.5, 2.5, 33)
        for order in (1, 2, 3):
            if order <= degree:
                agree(obj.derivative(q, order), np.polyval(np.polyder(highest_first, order), q), 1e-13)
            else:
                assert set(obj.derivative(q, order).tolist()) == {0.0}
        antiderivative = np.polyint(highest_first)
        ends = [(-1.0, 2.0), (2.5, -1.5), (0.2, 0.3)]
        got = [obj.integrate(lo, hi) for lo, hi in ends]
        want = [np.polyval(antiderivative, hi) - np.polyval(antiderivative, lo) for lo, hi in ends]
        agree(got, want, 1e-13)


def test_linear_integrals_agree_with_trapezoids_over_numpy_interp():
    rng = np.random.default_rng(11)
    x = rng.uniform(-2.0, 4.0, 30)
    y = rng.normal(size=30)
    obj = ondrivo.LinearInterpolator()
    obj.fit(x, y)  # any order; numpy.interp takes them sorted
    x, y = x[np.argsort(x)], y[np.argsort(x)]
    for lo, hi in ((-3.0, 5.0), (0.1, 0.2), (-2.5, -2.2), (4.0, -1.0), (float(x[3]), float(x[7]))):
        left, right = min(lo, hi), max(lo, hi)
        grid = np.unique(np.concatenate([[left, right], x[(x > left) & (x < right)]]))
        area = float(np.sum(np.diff(grid) * (np.interp(grid[1:], x, y) + np.interp(grid[:-1], x, y)) / 2))
        agree(obj.integrate(lo, hi), area if hi >= lo else -area, 1e-13)
