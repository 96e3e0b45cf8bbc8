"""CubicSplineInterpolator: members, texts, and agreement with SciPy's
not-a-knot spline."""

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


def test_the_docstrings_name_the_not_a_knot_spline_it_computes():
    cls = ondrivo.CubicSplineInterpolator
    assert cls.__doc__.startswith("Not-a-Knot Cubic Spline Interpolator\n\n")
    assert "Computes the not-a-knot cubic spline segments." in cls.fit.__doc__
    assert "third derivative is continuous across the second and the\nsecond-to-last knots" in cls.fit.__doc__
    for doc in (cls.__doc__, cls.fit.__doc__, cls.num_segments.__doc__):
        assert "natural" not in doc.lower() and "second derivative equals zero" not in doc
    # The rest of the texts stays.
    assert cls.__doc__.endswith("* `fitted` - Whether the interpolator has been fitted")
    assert cls.fit.__doc__.endswith("the tridiagonal system for second derivatives, which is O(n) efficient.")
    assert (cls.__text_signature__, cls.fit.__text_signature__) == ("()", "($self, x, y)")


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
