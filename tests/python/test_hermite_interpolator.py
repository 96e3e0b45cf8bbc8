"""HermiteInterpolator's own behaviour: fit with derivatives, get_coefficients,
the core's messages as ValueError, its repr and its docstrings, and its values
against SciPy's KroghInterpolator."""

import math

import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

import ondrivo

HI = ondrivo.HermiteInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(x, y, dy) first."


@pytest.fixture
def fresh():
    return HI()


def test_one_point_is_a_line(fresh):
    fresh.fit([0.0], [1.0], [2.0])
    coefficients = fresh.get_coefficients()
    assert type(coefficients) is list and coefficients == [1.0, 2.0]
    assert fresh(1.0) == 3.0
    assert fresh([-1.0, 10.0]) == [-1.0, 21.0]
    assert repr(fresh) == "HermiteInterpolator(fitted with 1 points and derivatives)"


def test_coefficients_are_a_new_list_each_time(fresh):
    fresh.fit([0.0, 1.0], [0.0, 1.0], [0.0, 0.0])
    first = fresh.get_coefficients()
    first[0] = 99.0
    assert fresh.get_coefficients() == [0.0, 0.0, 1.0, -2.0]
    assert fresh.get_coefficients() is not fresh.get_coefficients()
    assert fresh(0.5) == 0.5  # 3x^2 - 2x^3


def test_fit_takes_any_sequences_by_keyword(fresh):
    fresh.fit(dy=np.array([0, 0]), y=(0, 1), x=range(2))
    assert fresh(0.5) == 0.5


@pytest.mark.parametrize(
    "x, y, dy, message",
    [
        ([0.0, 1.0, 2.0], [0.0, 1.0], [0.0, 1.0, 2.0], "x and y/dy must have the same length (3 vs 2)"),
        ([0.0, 1.0], [0.0, 1.0], [0.0, 1.0, 2.0, 3.0], "x and y/dy must have the same length (2 vs 4)"),
        ([0.0, 1.0, 2.0], [0.0] * 5, [0.0], "x and y/dy must have the same length (3 vs 5)"),
        ([], [], [], "x, y, and dy cannot be empty"),
    ],
)
def test_core_failures_are_value_errors_and_change_nothing(fresh, x, y, dy, message):
    with pytest.raises(ValueError) as info:
        fresh.fit(x, y, dy)
    assert type(info.value) is ValueError and str(info.value) == message
    assert repr(fresh) == "HermiteInterpolator(not fitted)"
    fresh.fit([0.0], [1.0], [2.0])
    with pytest.raises(ValueError):
        fresh.fit(x, y, dy)
    assert fresh.get_coefficients() == [1.0, 2.0]
    assert repr(fresh) == "HermiteInterpolator(fitted with 1 points and derivatives)"


def test_unfitted_refuses_queries_and_coefficients(fresh):
    assert repr(fresh) == "HermiteInterpolator(not fitted)"
    for call in (lambda: fresh(0.5), lambda: fresh.get_coefficients()):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_binding_and_conversion_name_dy(fresh):
    with pytest.raises(TypeError) as info:
        fresh.fit([0.0], [1.0])
    assert str(info.value) == "HermiteInterpolator.fit() missing 1 required positional argument: 'dy'"
    with pytest.raises(TypeError) as info:
        fresh.fit([0.0], [1.0], 2.0)
    assert str(info.value) == "argument 'dy': 'float' object cannot be cast as 'Sequence'"
    with pytest.raises(TypeError) as info:
        fresh.get_coefficients(1)
    assert str(info.value) == "HermiteInterpolator.get_coefficients() takes 0 positional arguments but 1 was given"


def test_repeated_abscissae_give_non_finite_values_without_an_error(fresh):
    fresh.fit([0.0, 0.0], [1.0, 2.0], [0.0, 0.0])
    assert not math.isfinite(fresh(0.5))
    assert not all(math.isfinite(c) for c in fresh.get_coefficients())


def chebyshev_points(n):
    return np.cos(np.pi * (np.arange(n) + 0.5) / n)


@pytest.mark.parametrize("n", [2, 5, 8])
def test_values_agree_with_krogh_on_doubled_nodes(fresh, n):
    x = chebyshev_points(n)[::-1].copy()  # any order
    np.random.default_rng(n).shuffle(x)
    y, dy = np.sin(2.0 * x) + x, 2.0 * np.cos(2.0 * x) + 1.0
    fresh.fit(x, y, dy)
    krogh = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    q = np.linspace(-1.2, 1.2, 101)
    np.testing.assert_allclose(fresh(q), krogh(q), rtol=1e-11, atol=1e-12)
    # The values and derivatives at the nodes are matched.
    np.testing.assert_allclose(fresh(x), y, rtol=1e-12, atol=1e-13)
    h = 1e-6
    np.testing.assert_allclose((fresh(x + h) - fresh(x - h)) / (2 * h), dy, rtol=1e-6, atol=1e-7)


def test_a_batch_answers_what_each_query_answers(fresh):
    fresh.fit([0.3, -0.7, 0.9, 0.0], [1.0, 2.0, -1.0, 0.5], [0.0, 1.0, 2.0, -3.0])
    q = np.linspace(-2.0, 2.0, 37)
    assert fresh(q).tolist() == [fresh(v) for v in q] == fresh(q.tolist())


@pytest.mark.parametrize(
    "member, signature, doc",
    [
        (HI, "()", "Hermite Polynomial Interpolator"),
        (HI.fit, "($self, x, y, dy)", None),
        (HI.get_coefficients, "($self)", None),
    ],
    ids=["class", "fit", "get_coefficients"],
)
def test_docstrings(member, signature, doc):
    assert member.__text_signature__ == signature
    assert member.__doc__ == doc


def test_methods_are_exactly_the_documented_ones():
    assert sorted(name for name in vars(HI) if not name.startswith("__")) == ["derivative", "fit", "get_coefficients", "integrate"]
