"""LagrangeInterpolator's own behaviour: fit, update_y, add_point, the core's
messages as ValueError, its repr and its docstrings, and its values against
SciPy's BarycentricInterpolator."""

import math

import numpy as np
import pytest
from scipy.interpolate import BarycentricInterpolator

import ondrivo

LA = ondrivo.LagrangeInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
FITTED_REPR = "LagrangeInterpolator(barycentric, fitted with 3 points)"


@pytest.fixture
def fresh():
    return LA()


@pytest.fixture
def interp():
    """Fitted on x [0, 1, 2], y [1, 3, 7]: 1 + x + x^2."""
    obj = LA()
    obj.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
    return obj


def test_values_at_the_nodes_between_them_and_beyond(interp):
    assert interp(1.0) == 3.0  # a node is answered exactly
    assert interp(0.5) == pytest.approx(1.75, rel=1e-15)
    assert interp(3.0) == pytest.approx(13.0, rel=1e-15)
    assert repr(interp) == FITTED_REPR


def test_a_single_point_is_a_constant(fresh):
    fresh.fit([2.0], [5.0])
    assert fresh(2.0) == 5.0
    assert fresh([-7.0, 1e6]) == pytest.approx([5.0, 5.0], rel=1e-15)
    assert repr(fresh) == "LagrangeInterpolator(barycentric, fitted with 1 points)"


def test_update_y_keeps_the_nodes(interp):
    assert interp.update_y([2.0, 6.0, 14.0]) is None
    assert interp(0.5) == pytest.approx(3.5, rel=1e-15)
    assert interp(2.0) == 14.0
    assert repr(interp) == FITTED_REPR


def test_add_point_on_the_polynomial_keeps_it_and_counts(interp):
    assert interp.add_point(3.0, 13.0) is None
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 4 points)"
    assert interp(0.5) == pytest.approx(1.75, rel=1e-15)
    assert interp(3.0) == 13.0


def test_add_point_equals_a_fit_with_the_extended_data(interp):
    interp.add_point(1.5, 0.0)  # appended after 2, off the polynomial
    refit = LA()
    refit.fit([0.0, 1.0, 2.0, 1.5], [1.0, 3.0, 7.0, 0.0])
    q = np.linspace(-1.0, 3.0, 41)
    np.testing.assert_allclose(interp(q), refit(q), rtol=1e-13, atol=1e-13)
    assert interp(1.5) == 0.0


@pytest.mark.parametrize("x_new", [1 + 2.0**-52, -(2.0**-51)])
def test_add_point_tolerance_is_absolute(interp, x_new):
    interp.add_point(x_new, 3.0)
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 4 points)"


CORE_FAILURES = [
    (lambda i: i.fit([0.0, 1.0, 2.0], [0.0, 1.0]), "x and y must have the same length (3 vs 2)"),
    (lambda i: i.fit([], []), "x and y cannot be empty"),
    (lambda i: i.update_y([1.0]), "New y must have the same length as x"),
    (lambda i: i.update_y([1.0, 2.0, 3.0, 4.0]), "New y must have the same length as x"),
    (lambda i: i.add_point(1.0, 5.0), "x_new 1 already exists"),
    (lambda i: i.add_point(1e-17, 5.0), "x_new 0.00000000000000001 already exists"),
]


@pytest.mark.parametrize("call, message", CORE_FAILURES)
def test_core_failures_are_value_errors_and_change_nothing(interp, call, message):
    before = interp([0.5, 1.0, 3.0])
    with pytest.raises(ValueError) as info:
        call(interp)
    assert type(info.value) is ValueError and str(info.value) == message
    assert repr(interp) == FITTED_REPR
    assert interp([0.5, 1.0, 3.0]) == before


@pytest.mark.parametrize(
    "call",
    [lambda i: i.update_y([1.0]), lambda i: i.add_point(0.0, 1.0), lambda i: i(0.5)],
    ids=["update_y", "add_point", "call"],
)
def test_an_unfitted_instance_refuses_everything_but_fit(fresh, call):
    with pytest.raises(ValueError) as info:
        call(fresh)
    assert str(info.value) == NOT_FITTED
    assert repr(fresh) == "LagrangeInterpolator(barycentric, not fitted)"


def test_conversion_failures_name_their_argument(interp):
    for call, name in [
        (lambda: interp.add_point("a", 1.0), "x_new"),
        (lambda: interp.add_point(1.5, None), "y_new"),
        (lambda: interp.update_y(3.0), "y"),
    ]:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value).startswith(f"argument '{name}': ")
    assert repr(interp) == FITTED_REPR
    interp.add_point(y_new=13.0, x_new=3.0)
    assert interp(3.0) == 13.0


def test_repeated_nodes_fit_without_an_error(fresh):
    fresh.fit([0.0, 0.0], [1.0, 2.0])
    assert fresh(0.0) == 1.0  # the first matching node
    assert not math.isfinite(fresh(0.5))


def chebyshev_points(n):
    return np.cos(np.pi * (np.arange(n) + 0.5) / n)


@pytest.mark.parametrize("n", [3, 20, 60])
def test_values_agree_with_scipy_barycentric(fresh, n):
    x = chebyshev_points(n) * 3.0 + 1.0
    np.random.default_rng(n).shuffle(x)
    y = 1.0 / (1.0 + (x - 1.0) ** 2)
    fresh.fit(x, y)
    q = np.linspace(-2.0, 4.0, 201)  # the span of the nodes, and the nodes themselves
    q = np.concatenate([q, x])
    np.testing.assert_allclose(fresh(q), BarycentricInterpolator(x, y)(q), rtol=1e-11, atol=1e-13)
    y2 = np.cos(x)
    fresh.update_y(y2)
    np.testing.assert_allclose(fresh(q), BarycentricInterpolator(x, y2)(q), rtol=1e-11, atol=1e-13)


def test_a_batch_answers_what_each_query_answers(fresh):
    fresh.fit([0.3, -0.7, 0.9, 0.0, 1.4], [1.0, 2.0, -1.0, 0.5, 0.0])
    q = np.concatenate([np.linspace(-2.0, 2.0, 37), [0.3, 0.9, 1.4]])  # odd length, nodes inside
    assert fresh(q).tolist() == [fresh(v) for v in q] == fresh(q.tolist())


@pytest.mark.parametrize(
    "member, signature, doc",
    [
        (LA, "()", ""),
        (LA.fit, "($self, x, y)", None),
        (LA.update_y, "($self, y)", None),
        (LA.add_point, "($self, x_new, y_new)", None),
    ],
    ids=["class", "fit", "update_y", "add_point"],
)
def test_docstrings(member, signature, doc):
    assert member.__text_signature__ == signature
    assert member.__doc__ == doc


def test_methods_are_exactly_the_documented_ones():
    assert sorted(name for name in vars(LA) if not name.startswith("__")) == ["add_point", "derivative", "fit", "integrate", "update_y"]
