"""NewtonInterpolator's own behaviour: fit, get_coefficients, the core's
messages as ValueError, its repr and its docstrings, and its values against
SciPy's BarycentricInterpolator."""

import math

import numpy as np
import pytest
from scipy.interpolate import BarycentricInterpolator

import ondrivo

NI = ondrivo.NewtonInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."


@pytest.fixture
def fresh():
    return NI()


@pytest.fixture
def interp():
    """Fitted on x [0, 1, 2], y [1, 3, 7]: 1 + x + x^2."""
    obj = NI()
    obj.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
    return obj


def test_three_points(interp):
    assert interp.get_coefficients() == [1.0, 2.0, 1.0]
    assert interp(0.5) == 1.75
    assert interp([3.0]) == [13.0]
    result = interp(np.array([0.0, 2.0]))
    assert type(result) is np.ndarray and result.dtype == np.float64 and result.tolist() == [1.0, 7.0]
    assert repr(interp) == "NewtonInterpolator(fitted with 3 points)"


def test_a_single_point_is_a_constant(fresh):
    fresh.fit([2.0], [5.0])
    assert fresh.get_coefficients() == [5.0]
    assert [fresh(2.0), fresh(-7.0), fresh(1e6)] == [5.0, 5.0, 5.0]
    assert repr(fresh) == "NewtonInterpolator(fitted with 1 points)"


def test_coefficients_are_a_new_list_each_time(interp):
    first = interp.get_coefficients()
    first.append(4.0)
    first[0] = -1.0
    assert interp.get_coefficients() == [1.0, 2.0, 1.0]
    assert interp(0.5) == 1.75


def test_another_order_gives_other_coefficients_and_the_same_values(interp):
    other = NI()
    other.fit([2.0, 0.0, 1.0], [7.0, 1.0, 3.0])
    assert other.get_coefficients() == [7.0, 3.0, 1.0]
    q = np.linspace(-3.0, 5.0, 33)
    np.testing.assert_allclose(other(q), interp(q), rtol=1e-14, atol=1e-14)


CORE_FAILURES = [
    (lambda i: i.fit([0.0, 1.0, 2.0], [0.0, 1.0]), "x and y must have the same length (3 vs 2)"),
    (lambda i: i.fit([], []), "x and y cannot be empty"),
]


@pytest.mark.parametrize("call, message", CORE_FAILURES)
def test_core_failures_are_value_errors_and_change_nothing(fresh, interp, call, message):
    for obj in (fresh, interp):
        with pytest.raises(ValueError) as info:
            call(obj)
        assert type(info.value) is ValueError and str(info.value) == message
    assert repr(fresh) == "NewtonInterpolator(not fitted)"
    assert interp.get_coefficients() == [1.0, 2.0, 1.0]


def test_unfitted_refuses_queries_and_coefficients(fresh):
    for call in (lambda: fresh(0.5), lambda: fresh.get_coefficients()):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_repeated_nodes_fit_without_an_error(fresh):
    fresh.fit([0.0, 0.0], [1.0, 2.0])
    c = fresh.get_coefficients()
    assert c[0] == 1.0 and math.isinf(c[1])
    assert math.isnan(fresh(0.0))  # the infinite coefficient meets a zero factor
    assert not math.isfinite(fresh(0.5))


def chebyshev_points(n):
    return np.cos(np.pi * (np.arange(n) + 0.5) / n)


@pytest.mark.parametrize("n", [3, 12, 25])
def test_values_agree_with_scipy_barycentric(fresh, n):
    x = chebyshev_points(n) * 2.0 - 0.5
    y = np.exp(0.7 * x) * np.sin(x)
    fresh.fit(x, y)
    q = np.linspace(-2.5, 1.5, 201)  # the span of the nodes
    np.testing.assert_allclose(fresh(q), BarycentricInterpolator(x, y)(q), rtol=1e-11, atol=1e-13)


def test_a_batch_answers_what_each_query_answers(fresh):
    fresh.fit([0.3, -0.7, 0.9, 0.0, 1.4], [1.0, 2.0, -1.0, 0.5, 0.0])
    q = np.linspace(-2.0, 2.0, 37)
    assert fresh(q).tolist() == [fresh(v) for v in q] == fresh(q.tolist())


CLASS_DOC = (
    "Newton Divided Differences Interpolator\n\nA stateful interpolator that pre-computes divided difference "
    "coefficients\nfor efficient repeated evaluation.\n\n# Attributes\n\n* `x_values` - Stored x coordinates of "
    "data points\n* `coefficients` - Pre-computed divided difference coefficients\n* `fitted` - Whether the "
    "interpolator has been fitted"
)
FIT_DOC = (
    "Fit the interpolator with data points\n\nComputes and stores the divided difference coefficients for the "
    "Newton\npolynomial. This allows for efficient repeated evaluation.\n\nParameters\n----------\nx : list of "
    "float\n    X coordinates of data points\ny : list of float\n    Y coordinates of data points\n\nRaises\n"
    "------\nValueError\n    If x and y have different lengths or if either is empty\n\nNotes\n-----\nThe "
    "divided differences are computed once during fitting, making\nsubsequent evaluations more efficient than "
    "Lagrange interpolation."
)
GET_COEFFICIENTS_DOC = (
    "Get the Newton polynomial divided difference coefficients\n\nReturns\n-------\nlist of float\n    Divided "
    "difference coefficients [f[x₀], f[x₀,x₁], f[x₀,x₁,x₂], ...]\n\nRaises\n------\nValueError\n    If the "
    "interpolator has not been fitted\n\nNotes\n-----\nThe i-th coefficient multiplies the term "
    "(x-x₀)(x-x₁)...(x-xᵢ₋₁)"
)


@pytest.mark.parametrize(
    "member, signature, doc",
    [
        (NI, "()", CLASS_DOC),
        (NI.fit, "($self, x, y)", FIT_DOC),
        (NI.get_coefficients, "($self)", GET_COEFFICIENTS_DOC),
    ],
    ids=["class", "fit", "get_coefficients"],
)
def test_docstrings(member, signature, doc):
    assert member.__text_signature__ == signature
    assert member.__doc__ == doc


def test_subscripts_are_the_unicode_characters():
    assert "x\u2080,x\u2081,x\u2082" in NI.get_coefficients.__doc__
    assert NI.get_coefficients.__doc__.endswith("(x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081)")


def test_methods_are_exactly_the_documented_ones():
    assert sorted(name for name in vars(NI) if not name.startswith("__")) == ["derivative", "fit", "get_coefficients", "integrate"]
