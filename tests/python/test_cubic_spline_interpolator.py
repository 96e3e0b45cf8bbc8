"""CubicSplineInterpolator: members, texts, and agreement with SciPy's
CubicSpline, not-a-knot and under every other bc_type."""

import inspect
import math

import numpy as np
import pytest
from scipy.interpolate import CubicSpline

import ondrivo
from conftest import NOT_FITTED_XY


def test_cubic_spline_members_and_texts():
    interp = ondrivo.CubicSplineInterpolator()
    assert repr(interp) == "CubicSplineInterpolator(not fitted)"
    with pytest.raises(ValueError) as caught:
        interp.num_segments()
    assert str(caught.value) == NOT_FITTED_XY
    with pytest.raises(ValueError) as caught:
        interp.fit([1.0, 0.0], [0.0, 1.0])
    assert str(caught.value) == "x values must be strictly increasing"
    with pytest.raises(ValueError) as caught:
        interp.fit([], [])
    assert str(caught.value) == "Cubic spline interpolation requires at least 2 data points"
    interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0])
    count = interp.num_segments()
    assert type(count) is int and count == 3
    assert repr(interp) == "CubicSplineInterpolator(fitted with 4 points, 3 segments, x range: [0.00, 3.00])"
    assert interp.num_segments.__text_signature__ == "($self)"


def test_the_docstrings_name_the_not_a_knot_default_and_the_other_conditions():
    cls = ondrivo.CubicSplineInterpolator
    assert cls.__doc__.startswith("Cubic Spline Interpolator, Not-a-Knot by Default\n\n")
    assert "Not-a-knot boundary conditions are the default" in cls.fit.__doc__
    assert "third\nderivative is continuous across the second and the second-to-last\nknots" in cls.fit.__doc__
    for condition in ("'not-a-knot' (the default)", "'natural'", "'clamped'", "'periodic'", "(order, value)"):
        assert condition in cls.__doc__
    # Only the default is described as what fit computes: no natural ends unless asked for.
    for doc in (cls.fit.__doc__, cls.num_segments.__doc__):
        assert "natural" not in doc.lower() and "second derivative equals zero" not in doc
    # The rest of the texts stays.
    assert cls.__doc__.endswith("* `fitted` - Whether the interpolator has been fitted")
    assert cls.fit.__doc__.endswith("the tridiagonal system for second derivatives, which is O(n) efficient.")
    assert (cls.__text_signature__, cls.fit.__text_signature__) == ("(*, bc_type='not-a-knot')", "($self, x, y)")


@pytest.mark.parametrize("n", [4, 5, 17, 200])
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_cubic_spline_agrees_with_scipy_not_a_knot(n, spacing):
    rng = np.random.default_rng(n)
    x = np.linspace(-3.0, 5.0, n) if spacing == "equal" else np.sort(rng.uniform(-3.0, 5.0, n))
    y = rng.normal(size=n)
    interp = ondrivo.CubicSplineInterpolator()
    interp.fit(x, y)
    reference = CubicSpline(x, y, bc_type="not-a-knot")
    queries = np.concatenate([rng.uniform(-4.0, 6.0, 500), x])
    scale = np.max(np.abs(reference(queries)))
    # Unsorted (array and list) and sorted batches.
    np.testing.assert_allclose(interp(queries), reference(queries), rtol=1e-12, atol=1e-12 * scale)
    np.testing.assert_allclose(interp(list(queries)), reference(queries), rtol=1e-12, atol=1e-12 * scale)
    sorted_q = np.sort(queries)
    np.testing.assert_allclose(interp(sorted_q), reference(sorted_q), rtol=1e-12, atol=1e-12 * scale)


def test_cubic_spline_reproduces_cubics_inside_and_outside():
    def p(t):
        return 2.0 - 0.5 * t + 0.25 * t**2 - 0.125 * t**3

    for n in (4, 5, 9):
        x = np.linspace(0.0, 4.0, n) ** 1.3
        interp = ondrivo.CubicSplineInterpolator()
        interp.fit(x, p(x))
        q = np.linspace(-1.0, 6.0, 57)
        np.testing.assert_allclose(interp(q), p(q), rtol=1e-11, atol=1e-11)


def test_small_spline_cases():
    interp = ondrivo.CubicSplineInterpolator()
    interp.fit([0.0, 2.0], [1.0, 5.0])  # the straight line
    assert interp([-1.0, 1.0, 3.0]) == [-1.0, 3.0, 7.0]
    interp.fit([0.0, 1.0, 3.0], [1.0, 2.0, 10.0])  # the one parabola
    parabola = np.polyfit([0.0, 1.0, 3.0], [1.0, 2.0, 10.0], 2)
    assert interp(2.0) == pytest.approx(np.polyval(parabola, 2.0), rel=1e-14)


# ---------------------------------------------------------------------------
# End conditions: bc_type

BC_REFUSED = (
    "bc_type must be 'not-a-knot', 'natural', 'clamped', 'periodic' or a pair (left, right) of "
    "'not-a-knot', 'natural', 'clamped' or (order, value) with order 1 or 2"
)

# (bc_type as given to both, the property it gives back)
CONDITIONS = [
    ("not-a-knot", "not-a-knot"),
    ("natural", "natural"),
    ("clamped", "clamped"),
    (((1, 0.75), (2, -1.5)), ((1, 0.75), (2, -1.5))),
    (("natural", (1, -2.0)), ("natural", (1, -2.0))),
    (((2, 3.0), "clamped"), ((2, 3.0), "clamped")),
    (("not-a-knot", (2, 0.5)), ("not-a-knot", (2, 0.5))),
    (((2, 0.0), (2, 0.0)), "natural"),
    ([(1, 0.0), "clamped"], "clamped"),
    (("natural", "clamped"), ("natural", "clamped")),
]


def spline(bc_type, x, y):
    obj = ondrivo.CubicSplineInterpolator(bc_type=bc_type)
    obj.fit(x, y)
    return obj


def relative(got, want):
    got, want = np.asarray(got, dtype=float), np.asarray(want, dtype=float)
    return float(np.max(np.abs(got - want)) / max(float(np.max(np.abs(want))), 1e-300))


@pytest.mark.parametrize("bc_type, _", CONDITIONS, ids=[repr(c[0]) for c in CONDITIONS])
@pytest.mark.parametrize("n", [2, 3, 4, 9, 100])
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_every_condition_agrees_with_scipy(bc_type, _, n, spacing):
    if n < 4 and "not-a-knot" in repr(bc_type) and bc_type != "not-a-knot":
        pytest.skip("SciPy refuses not-a-knot at one end only below 4 points")
    rng = np.random.default_rng(n)
    x = np.linspace(-2.0, 4.0, n) if spacing == "equal" else np.sort(rng.uniform(-2.0, 4.0, n))
    y = rng.normal(size=n)
    obj, peer = spline(bc_type, x, y), CubicSpline(x, y, bc_type=bc_type)
    between = np.concatenate([rng.uniform(-3.0, 5.0, 400), (x[:-1] + x[1:]) / 2])
    worst = 0.0
    for order in range(3):  # C2: the values and the first two derivatives are continuous at the knots
        q = np.concatenate([between, x])
        got = obj(q) if order == 0 else obj.derivative(q, order)
        worst = max(worst, relative(got, peer(q, order)))
    assert worst <= 1e-11, worst
    assert relative(obj.derivative(between, 3), peer(between, 3)) <= 1e-9
    scale = np.max(np.abs(peer(np.linspace(-3.0, 5.0, 200))))
    for a, b in [(-3.0, 5.0), (x[-1], x[0]), (0.25, 0.25), (-0.5, 1.7)]:
        assert math.isclose(obj.integrate(a, b), peer.integrate(a, b), rel_tol=1e-11, abs_tol=1e-11 * scale)
    print(f"CubicSplineInterpolator bc_type={bc_type!r} n={n}: worst relative difference {worst:.3g}")


@pytest.mark.parametrize("n", [2, 3, 4, 5, 40])
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_periodic_agrees_with_scipy_and_wraps_outside_the_data(n, spacing):
    rng = np.random.default_rng(n + 50)
    x = np.linspace(0.0, 2.0 * np.pi, n) if spacing == "equal" else np.sort(rng.uniform(0.0, 2.0 * np.pi, n))
    y = np.sin(x) + 0.3 * rng.normal(size=n)
    y[-1] = y[0]
    obj = spline("periodic", x, y)
    peer = CubicSpline(x, y, bc_type="periodic", extrapolate="periodic")
    period = x[-1] - x[0]
    inside = np.concatenate([rng.uniform(x[0], x[-1], 300), x])
    outside = np.concatenate([inside - 3 * period, inside + period, inside + 7 * period])
    scale = max(1.0, float(np.max(np.abs(y))))
    for q in (inside, outside):
        for order in range(3):
            got = obj(q) if order == 0 else obj.derivative(q, order)
            np.testing.assert_allclose(got, peer(q, order), rtol=1e-10, atol=1e-10 * scale * 10**order)
    for a, b in [(x[0], x[-1]), (x[0] - 2.5 * period, x[-1] + 0.3), (x[-1] + 1.0, x[0] - 1.0)]:
        assert math.isclose(obj.integrate(a, b), peer.integrate(a, b), rel_tol=1e-10, abs_tol=1e-10 * scale)
    # Continuous across the period: the value and two derivatives meet at both ends.
    for order in range(3):
        start, end = obj.derivative(float(x[0]), order), obj.derivative(float(x[-1]), order)
        assert math.isclose(start, end, rel_tol=1e-9, abs_tol=1e-9 * scale * 10**order), order
    # A query a period away gives the query's value up to the rounding of the shift.
    q = rng.uniform(x[0], x[-1], 50)
    np.testing.assert_allclose(obj(q + period), obj(q), rtol=1e-12, atol=1e-12 * scale)
    # An unsorted batch wraps each query as a single call does, bit for bit.
    q = rng.uniform(x[0] - 5 * period, x[-1] + 5 * period, 500)
    for order in range(3):
        assert obj.derivative(q, order).tolist() == [obj.derivative(float(v), order) for v in q]
    assert all(math.isnan(v) for v in obj([np.inf, -np.inf, np.nan])) and math.isnan(obj.integrate(x[0], np.inf))


def test_a_periodic_fit_needs_equal_end_values():
    obj = ondrivo.CubicSplineInterpolator(bc_type="periodic")
    with pytest.raises(ValueError) as caught:
        obj.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.5])
    assert str(caught.value) == "y[0] must equal y[-1] for a periodic spline"
    assert repr(obj) == "CubicSplineInterpolator(bc_type='periodic', not fitted)"
    obj.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])
    with pytest.raises(ValueError) as caught:
        obj.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.5])  # a refused refit keeps the last spline
    assert repr(obj) == "CubicSplineInterpolator(bc_type='periodic', fitted with 3 points, 2 segments, x range: [0.00, 2.00])"


def test_the_default_is_not_a_knot_bit_for_bit():
    rng = np.random.default_rng(3)
    x = np.cumsum(rng.uniform(0.2, 1.0, 30))
    y = rng.normal(size=30)
    q = rng.uniform(x[0] - 1.0, x[-1] + 1.0, 300)
    default = spline("not-a-knot", x, y)
    plain = ondrivo.CubicSplineInterpolator()
    plain.fit(x, y)
    for same in (default, spline(("not-a-knot", "not-a-knot"), x, y), spline(["not-a-knot", "not-a-knot"], x, y)):
        assert same(q).tobytes() == plain(q).tobytes()
        assert same.derivative(q, 2).tobytes() == plain.derivative(q, 2).tobytes()
        assert same.integrate(-1.0, 40.0).hex() == plain.integrate(-1.0, 40.0).hex()
        assert repr(same) == repr(plain)


@pytest.mark.parametrize("bc_type, expected", CONDITIONS + [("periodic", "periodic")],
                         ids=[repr(c[0]) for c in CONDITIONS] + ["periodic"])
def test_bc_type_property_repr_and_round_trip(bc_type, expected):
    obj = ondrivo.CubicSplineInterpolator(bc_type=bc_type)
    assert obj.bc_type == expected and type(obj.bc_type) is type(expected)
    head = "CubicSplineInterpolator(" if expected == "not-a-knot" else f"CubicSplineInterpolator(bc_type={expected!r}, "
    assert repr(obj) == head + "not fitted)"
    again = ondrivo.CubicSplineInterpolator(bc_type=obj.bc_type)
    assert again.bc_type == expected and repr(again) == repr(obj)
    x = [0.0, 0.5, 1.5, 2.0, 3.0]
    y = [1.0, -1.0, 2.0, 0.5, 1.0]
    obj.fit(x, y)
    again.fit(x, y)
    q = np.linspace(-1.0, 4.0, 41)
    assert obj(q).tobytes() == again(q).tobytes()
    assert repr(obj) == head + "fitted with 5 points, 4 segments, x range: [0.00, 3.00])"


def test_bc_type_values_keep_their_bits():
    """A zero of the other sign, huge and non-finite values are kept as
    given, and only +0.0 is named."""
    obj = ondrivo.CubicSplineInterpolator(bc_type=((2, -0.0), (1, 1e300)))
    left, right = obj.bc_type
    assert left == (2, -0.0) and math.copysign(1.0, left[1]) == -1.0 and right == (1, 1e300)
    assert repr(obj) == "CubicSplineInterpolator(bc_type=((2, -0.0), (1, 1e+300)), not fitted)"
    odd = ondrivo.CubicSplineInterpolator(bc_type=[[1, np.float64(0.1)], (2, 3)])
    assert odd.bc_type == ((1, 0.1), (2, 3.0)) and type(odd.bc_type[1][1]) is float
    assert repr(ondrivo.CubicSplineInterpolator(bc_type=("natural", (1, float("nan"))))) == (
        "CubicSplineInterpolator(bc_type=('natural', (1, nan)), not fitted)")


@pytest.mark.parametrize(
    "bc_type",
    [
        "Natural", "not_a_knot", "", "periodic ", b"natural", 2, None, 1.5,
        ("natural",), ("natural", "natural", "natural"), ("periodic", "periodic"), ("natural", "periodic"),
        ("natural", (3, 0.0)), ("natural", (0, 0.0)), ("natural", (1.0, 0.0)), ("natural", (True, 0.0)),
        ("natural", (2**70, 0.0)), ("natural", (1, "a")), ("natural", (1, None)), ("natural", (1, 1j)),
        ("natural", (1,)), ("natural", (1, 0.0, 0.0)), ("natural", 0.0), {"natural", "clamped"},
        np.array(["natural", "natural"]), "periodic-ish",
    ],
    ids=repr,
)
def test_other_bc_types_are_refused_with_what_is_accepted(bc_type):
    with pytest.raises(ValueError) as caught:
        ondrivo.CubicSplineInterpolator(bc_type=bc_type)
    assert str(caught.value) == BC_REFUSED


def test_bc_type_is_keyword_only_and_read_only():
    cls = ondrivo.CubicSplineInterpolator
    for args in [(1,), ("natural",)]:
        with pytest.raises(TypeError) as caught:
            cls(*args)
        assert str(caught.value) == "CubicSplineInterpolator.__new__() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as caught:
        cls("natural", bc_type="natural")
    assert str(caught.value) == "CubicSplineInterpolator.__new__() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as caught:
        cls(bc="natural")
    assert str(caught.value) == "CubicSplineInterpolator.__new__() got an unexpected keyword argument 'bc'"
    obj = cls(bc_type="natural")
    with pytest.raises(AttributeError):
        obj.bc_type = "clamped"
    assert obj.bc_type == "natural"
    assert str(inspect.signature(cls)) == "(*, bc_type='not-a-knot')"
    assert "Passed back to\nthe constructor" in cls.bc_type.__doc__


def test_the_property_is_read_under_a_shared_use():
    """bc_type during a fit is refused as every reading member is; after it, read again."""
    obj = ondrivo.CubicSplineInterpolator(bc_type="clamped")
    seen = []

    class Sneaky:
        def __float__(self):
            try:
                seen.append(obj.bc_type)
            except RuntimeError as e:
                seen.append(str(e))
            return 1.0

    obj.fit([0.0, 1.0, 2.0], [0.0, Sneaky(), 0.0])
    assert seen and set(seen) == {"Already mutably borrowed"}
    assert obj.bc_type == "clamped"
