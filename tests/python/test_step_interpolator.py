"""StepInterpolator: the three kinds against SciPy's interp1d, the held
ends, the midpoint rule of 'nearest', data in any order, calculus (every
derivative 0, integrals exact), the texts, and singles against batches."""

import inspect

import numpy as np
import pytest
from scipy.interpolate import interp1d

import ondrivo
from conftest import NOT_FITTED_XY

KINDS = ["previous", "next", "nearest"]


def fitted(kind, x, y):
    obj = ondrivo.StepInterpolator(kind)
    obj.fit(x, y)
    return obj


def data(n, spacing, seed):
    rng = np.random.default_rng(seed)
    x = np.linspace(-2.0, 3.0, n) if spacing == "equal" else np.sort(rng.uniform(-2.0, 3.0, n))
    return x, rng.normal(size=n)


@pytest.mark.parametrize("kind, peer_kind", [("previous", "previous"), ("next", "next"), ("nearest", "nearest-up")])
@pytest.mark.parametrize("n", [2, 3, 50])
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_values_agree_with_scipy_interp1d_inside_and_hold_the_ends_outside(kind, peer_kind, n, spacing):
    """SciPy's 'nearest-up' takes the larger knot at a midpoint, as ours
    does; its 'nearest' the smaller."""
    x, y = data(n, spacing, n)
    obj = fitted(kind, x, y)
    peer = interp1d(x, y, kind=peer_kind)
    rng = np.random.default_rng(2)
    q = np.concatenate([rng.uniform(x[0], x[-1], 500), x, (x[:-1] + x[1:]) / 2])
    assert obj(q).tolist() == peer(q).tolist()  # values are chosen, never computed: the same bits
    outside = np.array([x[0] - 1.0, -np.inf, x[-1] + 0.5, np.inf])
    assert obj(outside).tolist() == [y[0], y[0], y[-1], y[-1]]
    if kind == "nearest":
        off_midpoints = q[~np.isin(q, (x[:-1] + x[1:]) / 2)]
        assert obj(off_midpoints).tolist() == interp1d(x, y, kind="nearest")(off_midpoints).tolist()
    print(f"StepInterpolator {kind}: worst relative difference to SciPy 0")


@pytest.mark.parametrize(
    "kind, expected",
    [
        # queries: below, on x[0], inside [0, 1), on 1.0, midpoint 1.5, above midpoint, on x[-1], above
        ("previous", [10.0, 10.0, 10.0, 20.0, 20.0, 20.0, 30.0, 30.0]),
        ("next", [10.0, 10.0, 20.0, 20.0, 30.0, 30.0, 30.0, 30.0]),
        ("nearest", [10.0, 10.0, 10.0, 20.0, 30.0, 30.0, 30.0, 30.0]),
    ],
)
def test_the_table_of_each_kind(kind, expected):
    obj = fitted(kind, [2.0, 0.0, 1.0], [30.0, 10.0, 20.0])  # sorted on fit
    q = [-1.0, 0.0, 0.25, 1.0, 1.5, 1.75, 2.0, 5.0]
    assert obj(q) == expected
    assert [obj(v) for v in q] == expected
    assert obj(np.array(q)).tolist() == expected
    assert np.isnan(obj(float("nan")))
    assert np.isnan(obj.derivative(float("nan"), 3))


def test_nearest_takes_the_larger_knot_exactly_from_the_rounded_midpoint():
    lo, hi = 0.1, 0.7
    mid = (lo + hi) * 0.5
    obj = fitted("nearest", [lo, hi], [1.0, 2.0])
    assert obj([np.nextafter(mid, 0.0), mid, np.nextafter(mid, 1.0)]) == [1.0, 2.0, 2.0]
    # Adjacent doubles as knots: the midpoint is the larger one.
    a = 1.0
    b = np.nextafter(a, 2.0)
    obj.fit([a, b], [1.0, 2.0])
    assert obj([a, b]) == [1.0, 2.0]


def test_one_point_is_a_constant():
    obj = fitted("nearest", [1.5], [4.0])
    assert obj([-1e300, 1.5, 7.0]) == [4.0, 4.0, 4.0]
    assert obj.integrate(-1.0, 2.0) == 12.0
    assert obj.derivative([0.0, 1.5], 1) == [0.0, 0.0]


@pytest.mark.parametrize("kind", KINDS)
def test_every_derivative_is_zero_and_integrals_are_the_rectangles(kind):
    # Dyadic knots and values: every rectangle and every sum is exact.
    x = [-1.0, 0.0, 0.5, 2.0, 2.25]
    y = [1.0, -2.0, 4.0, 0.5, 3.0]
    obj = fitted(kind, x, y)
    q = np.linspace(-3.0, 4.0, 57)
    for order in (1, 2, 7, 40):
        assert set(obj.derivative(q, order).tolist()) == {0.0}
    assert obj.derivative(q, 0).tobytes() == obj(q).tobytes()
    # The held value changes at the thresholds; between two of them it is one rectangle.
    thresholds = {"previous": x[1:], "next": x[:-1], "nearest": [(a + b) / 2 for a, b in zip(x, x[1:])]}[kind]
    cuts = [-3.0, *thresholds, 4.0]
    exact = sum(obj((a + b) / 2) * (b - a) for a, b in zip(cuts, cuts[1:]))
    assert obj.integrate(-3.0, 4.0) == exact
    assert obj.integrate(4.0, -3.0) == -exact
    assert obj.integrate(0.75, 0.75) == 0.0
    assert obj.integrate(-3.0, 0.25) + obj.integrate(0.25, 4.0) == exact


def test_data_in_any_order_are_sorted_and_refusals_have_their_texts():
    obj = ondrivo.StepInterpolator()
    assert repr(obj) == "StepInterpolator(kind='previous', not fitted)"
    for call in (lambda: obj(0.5), lambda: obj.derivative([0.5]), lambda: obj.integrate(0.0, 1.0)):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == NOT_FITTED_XY
    refusals = [
        (([], []), "x and y cannot be empty"),
        (([0.0, 1.0], [1.0]), "x and y must have the same length (2 vs 1)"),
        (([1.0, 0.0, 1.0], [1.0, 2.0, 3.0]), "x values must be distinct"),
        (([0.0, float("nan")], [1.0, 2.0]), "x values must not be NaN"),
    ]
    for args, text in refusals:
        with pytest.raises(ValueError) as caught:
            obj.fit(*args)
        assert str(caught.value) == text
    assert repr(obj) == "StepInterpolator(kind='previous', not fitted)"
    obj.fit((3.0, -1.0, 2.0, 0.0), np.array([30.0, -10.0, 20.0, 0.0]))
    assert repr(obj) == "StepInterpolator(kind='previous', fitted with 4 points, x range: [-1.00, 3.00])"
    assert obj([-1.0, 0.5, 2.5, 3.0]) == [-10.0, 0.0, 20.0, 30.0]
    nearest = ondrivo.StepInterpolator(kind="nearest")
    nearest.fit([0.0], [1.0])
    assert repr(nearest) == "StepInterpolator(kind='nearest', fitted with 1 points, x range: [0.00, 0.00])"


def test_kind_is_one_of_three_texts():
    assert str(inspect.signature(ondrivo.StepInterpolator)) == "(kind='previous')"
    for kind in ("Previous", "nearest-up", "linear", ""):
        with pytest.raises(ValueError) as caught:
            ondrivo.StepInterpolator(kind)
        assert str(caught.value) == "kind must be 'previous', 'next' or 'nearest'"
    with pytest.raises(TypeError) as caught:
        ondrivo.StepInterpolator(kind=0)
    assert str(caught.value) == "argument 'kind': 'int' object cannot be cast as 'str'"
    assert [n for n in vars(ondrivo.StepInterpolator) if not n.startswith("__")] == [
        "fit", "derivative", "integrate", "kind"]
    for kind in KINDS:
        obj = ondrivo.StepInterpolator(kind)
        assert obj.kind == kind and ondrivo.StepInterpolator(obj.kind).kind == kind
    with pytest.raises(AttributeError):
        obj.kind = "next"


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_every_kind_and_every_batch_gives_the_single_calls_bits(kind, spacing):
    x, y = data(15, spacing, 4)
    obj = fitted(kind, x, y)
    rng = np.random.default_rng(9)
    inside = rng.uniform(-2.5, 3.5, 300)
    thresholds = (x[:-1] + x[1:]) / 2
    sorted_q = np.sort(np.concatenate([inside, x, x[1:-1], thresholds, np.nextafter(x, np.inf),
                                       np.nextafter(x, -np.inf)]))
    for q in (inside, sorted_q, sorted_q[::-1].copy()):
        singles = [obj(float(v)).hex() for v in q]
        assert [v.hex() for v in obj(q)] == singles
        assert [v.hex() for v in obj(list(q))] == singles
        assert [v.hex() for v in obj.derivative(q, 0)] == singles
        for order in (1, 3):
            assert obj.derivative(q, order).tolist() == [obj.derivative(float(v), order) for v in q]


# fit reads a float64 array x in place only while no Python code can run
# before the fit: when converting y runs an item's __float__, x is taken as
# it was when it was converted, as from a list.
@pytest.mark.parametrize("kind, first, refit", [("previous", [1.0, 2.0, 5.0, 4.0], [4.0, 4.0, 3.0, 1.0]),
                                                ("next", [2.0, 5.0, 4.0, 4.0], [4.0, 3.0, 2.0, 1.0])])
def test_x_is_taken_before_converting_y_runs_python_code(kind, first, refit):
    x = np.array([0.0, 1.0, 2.0, 3.0])

    class Rewrites:
        def __float__(self):
            x[:] = [10.0, 20.0, 30.0, 40.0]
            return 5.0

    obj = ondrivo.StepInterpolator(kind)
    obj.fit(x, [1.0, 2.0, Rewrites(), 4.0])
    assert obj([0.5, 1.5, 2.5, 3.5]) == first
    # From arrays on both sides, the refit reads x as it is now.
    obj.fit(x, np.array([4.0, 3.0, 2.0, 1.0]))
    assert obj([9.0, 15.0, 25.0, 45.0]) == refit
