"""PchipInterpolator, AkimaInterpolator, SteffenInterpolator: the piecewise
cubic Hermite classes whose slopes a rule gives.

- Values, derivatives and integrals against SciPy where it computes the
  same function (PchipInterpolator, Akima1DInterpolator with 'akima' and
  'makima'), and Steffen against CubicHermiteSpline fed with Steffen's
  slopes computed here from their formula.
- Shape: monotone data give a monotone interpolant without overshoot
  (PCHIP, Steffen); makima keeps a flat run flat; two points give the line.
- Texts: constructor, fit and not-fitted refusals, repr, signatures.
- Every kind of argument gives the same bits, and a batch (sorted, on the
  inner knots, equally spaced or not) gives each query's single call bit for
  bit.
"""

import inspect

import numpy as np
import pytest
import scipy
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline, PchipInterpolator

import ondrivo
from conftest import NOT_FITTED_XY

NAMES = ["PchipInterpolator", "AkimaInterpolator", "SteffenInterpolator"]
# Each class as a constructor of a new instance, makima as its own case.
MAKERS = {
    "pchip": ondrivo.PchipInterpolator,
    "akima": lambda: ondrivo.AkimaInterpolator("akima"),
    "makima": lambda: ondrivo.AkimaInterpolator(method="makima"),
    "steffen": ondrivo.SteffenInterpolator,
}
maker_params = pytest.mark.parametrize("rule", list(MAKERS))

AKIMA_HAS_METHOD = "method" in inspect.signature(Akima1DInterpolator.__init__).parameters


def steffen_slopes(x, y):
    """Steffen's (1990) slopes: the parabola's slope through three points,
    limited to twice the smaller secant, 0 where the secants differ in sign;
    the end secants at the ends."""
    h = np.diff(x)
    m = np.diff(y) / h
    p = (m[:-1] * h[1:] + m[1:] * h[:-1]) / (h[:-1] + h[1:])
    inner = (np.copysign(1.0, m[:-1]) + np.copysign(1.0, m[1:])) * np.minimum.reduce(
        [np.abs(m[:-1]), np.abs(m[1:]), 0.5 * np.abs(p)])
    return np.concatenate([[m[0]], inner, [m[-1]]])


def reference(rule, x, y):
    """SciPy's piecewise cubic of the same rule, extrapolating as ours does."""
    if rule == "pchip":
        return PchipInterpolator(x, y, extrapolate=True)
    if rule in ("akima", "makima"):
        if not AKIMA_HAS_METHOD:
            pytest.skip(f"SciPy {scipy.__version__}'s Akima1DInterpolator has no method parameter (SciPy >= 1.13)")
        return Akima1DInterpolator(x, y, method=rule, extrapolate=True)
    return CubicHermiteSpline(x, y, steffen_slopes(x, y), extrapolate=True)


def fitted(rule, x, y):
    obj = MAKERS[rule]()
    obj.fit(x, y)
    return obj


def relative(got, want):
    got, want = np.asarray(got, dtype=float), np.asarray(want, dtype=float)
    return float(np.max(np.abs(got - want)) / max(float(np.max(np.abs(want))), 1e-300))


def data(n, spacing, seed):
    rng = np.random.default_rng(seed)
    x = np.linspace(-2.0, 3.0, n) if spacing == "equal" else np.sort(rng.uniform(-2.0, 3.0, n))
    return x, rng.normal(size=n)


# Worst relative differences seen per rule (printed with -s).
WORST = {}


@maker_params
@pytest.mark.parametrize("n", [3, 4, 7, 60])
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_values_derivatives_and_integrals_agree_with_scipy(rule, n, spacing):
    x, y = data(n, spacing, n)
    obj, peer = fitted(rule, x, y), reference(rule, x, y)
    rng = np.random.default_rng(1)
    between = np.concatenate([rng.uniform(-3.0, 4.0, 400), (x[:-1] + x[1:]) / 2])
    worst = 0.0
    for order in range(4):
        # C1: the second and third derivatives jump at the knots.
        q = np.concatenate([between, x]) if order < 2 else between
        got = obj(q) if order == 0 else obj.derivative(q, order)
        distance = relative(got, peer(q, order))
        assert distance <= 1e-12 * 10**order, (order, distance)
        worst = max(worst, distance if order < 3 else 0.0)
    for a, b in [(-2.5, 3.5), (x[1], x[-2]), (0.3, -1.7), (x[0], x[0])]:
        want = peer.integrate(a, b)
        assert obj.integrate(a, b) == pytest.approx(want, rel=1e-12, abs=1e-12 * max(1.0, np.max(np.abs(y))))
    WORST[rule] = max(WORST.get(rule, 0.0), worst)
    print(f"{rule}: worst relative difference to SciPy so far {WORST[rule]:.3g}")


@maker_params
def test_the_pieces_pass_through_the_data_with_continuous_slopes(rule):
    x, y = data(9, "unequal", 5)
    obj = fitted(rule, x, y)
    assert obj(x) == pytest.approx(y, rel=1e-14, abs=1e-14)
    inner = x[1:-1]
    below, above = np.nextafter(inner, -np.inf), np.nextafter(inner, np.inf)
    np.testing.assert_allclose(obj.derivative(below), obj.derivative(above), rtol=1e-9, atol=1e-9)


@maker_params
def test_two_points_give_the_straight_line(rule):
    obj = fitted(rule, [1.0, 3.0], [2.0, 6.0])
    assert obj([0.0, 1.0, 2.0, 3.0, 4.0]) == [0.0, 2.0, 4.0, 6.0, 8.0]
    assert obj.derivative([0.0, 2.5, 5.0]) == [2.0, 2.0, 2.0]
    assert obj.derivative(2.5, 2) == 0.0
    assert obj.integrate(1.0, 3.0) == 8.0
    assert obj.num_segments() == 1


MONOTONE = [
    ("steps", [0.0, 1.0, 2.0, 3.0, 4.0, 5.0], [0.0, 0.0, 1.0, 1.0, 5.0, 5.0]),
    ("steep", [0.0, 0.1, 0.2, 3.0, 3.1, 7.0], [-1.0, 0.0, 10.0, 10.5, 11.0, 40.0]),
    ("falling", [-3.0, -1.0, 0.0, 0.5, 2.0, 9.0], [8.0, 7.9, 1.0, 0.9, -5.0, -5.0]),
    ("runge", list(np.linspace(-1.0, 1.0, 11)), list(np.round(1.0 / (1.0 + 25.0 * np.linspace(-1.0, 0.0, 11) ** 2), 3))),
]


@pytest.mark.parametrize("rule", ["pchip", "steffen"])
@pytest.mark.parametrize("label, x, y", MONOTONE, ids=[m[0] for m in MONOTONE])
def test_monotone_data_give_a_monotone_interpolant_without_overshoot(rule, label, x, y):
    obj = fitted(rule, x, y)
    q = np.linspace(x[0], x[-1], 4001)
    values = obj(q)
    steps = np.diff(values)
    rising = y[-1] >= y[0]
    tolerance = 1e-12 * max(abs(v) for v in y)
    assert (steps >= -tolerance).all() if rising else (steps <= tolerance).all()
    # Each piece stays between its end values.
    segment = np.clip(np.searchsorted(x, q, side="right") - 1, 0, len(x) - 2)
    lo = np.minimum(np.array(y)[segment], np.array(y)[segment + 1]) - tolerance
    hi = np.maximum(np.array(y)[segment], np.array(y)[segment + 1]) + tolerance
    assert ((values >= lo) & (values <= hi)).all()
    slopes = obj.derivative(q)
    assert (slopes >= -tolerance).all() if rising else (slopes <= tolerance).all()


def test_makima_keeps_a_flat_run_flat_where_akima_may_not():
    x = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    y = [0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0]
    makima = fitted("makima", x, y)
    q = np.linspace(0.0, 2.0, 41)
    assert set(makima(q).tolist()) == {0.0}
    assert set(makima(np.linspace(4.0, 6.0, 41)).tolist()) == {1.0}


# ---------------------------------------------------------------------------
# Texts

TOO_FEW = {
    "PchipInterpolator": "PCHIP interpolation requires at least 2 data points",
    "AkimaInterpolator": "Akima interpolation requires at least 2 data points",
    "SteffenInterpolator": "Steffen interpolation requires at least 2 data points",
}


@pytest.mark.parametrize("name", NAMES)
def test_refusals_and_texts(name):
    obj = getattr(ondrivo, name)()
    head = f"{name}(method='akima', " if name == "AkimaInterpolator" else f"{name}("
    assert repr(obj) == head + "not fitted)"
    for call in (obj.num_segments, lambda: obj(0.5), lambda: obj.derivative([0.5]), lambda: obj.integrate(0.0, 1.0)):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == NOT_FITTED_XY
    refusals = [
        (([0.0], [1.0]), TOO_FEW[name]),
        (([0.0, 1.0, 1.0], [1.0, 2.0, 3.0]), "x values must be strictly increasing"),
        (([1.0, 0.0, 2.0], [1.0, 2.0, 3.0]), "x values must be strictly increasing"),  # never sorted
        (([0.0, 1.0, 2.0], [1.0, 2.0]), "x and y must have the same length (3 vs 2)"),
    ]
    for args, text in refusals:
        with pytest.raises(ValueError) as caught:
            obj.fit(*args)
        assert str(caught.value) == text
    assert repr(obj) == head + "not fitted)"  # a refused fit changes nothing
    obj.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0])
    count = obj.num_segments()
    assert type(count) is int and count == 3
    assert repr(obj) == head + "fitted with 4 points, 3 segments, x range: [0.00, 3.00])"
    assert (obj.fit.__text_signature__, obj.num_segments.__text_signature__) == ("($self, x, y)", "($self)")
    assert obj.derivative.__text_signature__ == "($self, x, order=1)"


def test_akima_method_is_a_text_of_two():
    makima = ondrivo.AkimaInterpolator(method="makima")
    assert repr(makima) == "AkimaInterpolator(method='makima', not fitted)"
    assert (makima.method, ondrivo.AkimaInterpolator().method) == ("makima", "akima")
    with pytest.raises(AttributeError):
        makima.method = "akima"
    assert str(inspect.signature(ondrivo.AkimaInterpolator)) == "(method='akima')"
    for method in ("Akima", " makima", "pchip", ""):
        with pytest.raises(ValueError) as caught:
            ondrivo.AkimaInterpolator(method)
        assert str(caught.value) == "method must be 'akima' or 'makima'"
    with pytest.raises(TypeError) as caught:
        ondrivo.AkimaInterpolator(method=b"akima")
    assert str(caught.value) == "argument 'method': 'bytes' object cannot be cast as 'str'"
    with pytest.raises(TypeError) as caught:
        ondrivo.AkimaInterpolator("akima", 1)
    assert str(caught.value) == "AkimaInterpolator.__new__() takes from 0 to 1 positional arguments but 2 were given"


@pytest.mark.parametrize("name", NAMES)
def test_docstrings_state_the_slopes(name):
    doc = getattr(ondrivo, name).__doc__
    words = {"PchipInterpolator": "harmonic mean", "AkimaInterpolator": "|m[k+1] - m[k]|",
             "SteffenInterpolator": "parabola"}
    assert words[name] in doc
    assert "Interpolator" in doc.splitlines()[0]


# ---------------------------------------------------------------------------
# The dispatch: every kind of argument, singles against batches


@maker_params
@pytest.mark.parametrize("spacing", ["equal", "unequal"])
def test_every_kind_and_every_batch_gives_the_single_calls_bits(rule, spacing):
    x, y = data(12, spacing, 3)
    obj = fitted(rule, x, y)
    rng = np.random.default_rng(8)
    inside = rng.uniform(-2.5, 3.5, 200)
    sorted_with_knots = np.sort(np.concatenate([inside, x, x[1:-1]]))  # the inner knots twice
    for q in (inside, sorted_with_knots, x[::-1].copy()):
        for order in (0, 1, 2):
            singles = [obj.derivative(float(v), order).hex() for v in q]
            assert [v.hex() for v in obj.derivative(q, order)] == singles
            assert [v.hex() for v in obj.derivative(list(q), order)] == singles
        singles = [obj(float(v)).hex() for v in q]
        assert [v.hex() for v in obj(q)] == singles
        assert [v.hex() for v in obj(list(q))] == singles
        assert [v.hex() for v in obj(tuple(q))] == singles
    # The fit's data as lists, as tuples and as float64 arrays give the same pieces.
    other = MAKERS[rule]()
    other.fit(list(x), tuple(y))
    assert other(sorted_with_knots).tobytes() == obj(sorted_with_knots).tobytes()
