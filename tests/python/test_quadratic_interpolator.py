"""QuadraticInterpolator: members, texts, and agreement with SciPy."""

import numpy as np
import pytest
from scipy.interpolate import interp1d

import ondrivo


def test_quadratic_members_and_texts():
    interp = ondrivo.QuadraticInterpolator()
    assert repr(interp) == "QuadraticInterpolator(not fitted)"
    with pytest.raises(TypeError) as caught:
        ondrivo.QuadraticInterpolator(3)
    assert str(caught.value) == "QuadraticInterpolator.__new__() takes 0 positional arguments but 1 was given"
    with pytest.raises(ValueError) as caught:
        interp.fit([0.0, 1.0], [0.0, 1.0])
    assert str(caught.value) == "Quadratic interpolation requires at least 3 data points"
    with pytest.raises(ValueError) as caught:
        interp.fit([0.0, 1.0], [0.0, 1.0, 2.0])
    assert str(caught.value) == "x and y must have the same length (2 vs 3)"
    with pytest.raises(ValueError) as caught:
        interp.fit([0.0, 1.0, 1.0], [0.0, 1.0, 2.0])
    assert str(caught.value) == "x values must be strictly increasing"
    assert repr(interp) == "QuadraticInterpolator(not fitted)"
    interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    assert repr(interp) == "QuadraticInterpolator(fitted with 3 points, x range: [0.00, 2.00])"
    assert [name for name in vars(ondrivo.QuadraticInterpolator) if not name.startswith("__")] == [
        "fit", "derivative", "integrate"]


def test_quadratic_values():
    interp = ondrivo.QuadraticInterpolator()
    interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])
    assert interp(2.5) == pytest.approx(6.25, rel=1e-15)
    assert interp([-1.0, 4.0]) == pytest.approx([1.0, 16.0], rel=1e-14)
    # Closely spaced knots make the piece a straight line through the first two.
    interp.fit([0.0, 1e-5, 2e-5], [0.0, 1.0, 5.0])
    assert interp(2e-5) == pytest.approx(2.0, rel=1e-9)


def test_quadratic_agrees_with_the_parabola_through_each_triplet():
    rng = np.random.default_rng(7)
    x = np.cumsum(rng.uniform(0.1, 1.0, 40))
    y = np.sin(x)
    interp = ondrivo.QuadraticInterpolator()
    interp.fit(x, y)
    # A query in [x[j], x[j+1]) uses the parabola through points j-1, j, j+1.
    for j in range(1, 38):
        q = (x[j] + x[j + 1]) / 2
        expected = interp1d(x[j - 1 : j + 2], y[j - 1 : j + 2], kind="quadratic")(q)
        assert interp(q) == pytest.approx(float(expected), rel=1e-9, abs=1e-12)
