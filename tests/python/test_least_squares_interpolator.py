"""LeastSquaresInterpolator's own behaviour: the degree and its conversion,
the fit against numpy.polyfit, R² and the repr, the core's messages as
ValueError, and the docstrings."""

import inspect

import numpy as np
import pytest

import ondrivo

LSI = ondrivo.LeastSquaresInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
SIZE_MAX = 2**64 - 1


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.fixture
def line():
    """Degree 1 through the exact line y = 1 + 2x."""
    obj = LSI(1)
    obj.fit([0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 5.0, 7.0])
    return obj


def test_the_default_degree_is_two_and_readable_before_a_fit():
    obj = LSI()
    assert obj.get_degree() == 2 and type(obj.get_degree()) is int
    assert repr(obj) == "LeastSquaresInterpolator(degree=2, not fitted)"


@pytest.mark.parametrize(
    "degree, expected",
    [(0, 0), (True, 1), (np.int64(3), 3), (Index(4), 4), (np.uint8(5), 5), (SIZE_MAX, SIZE_MAX)],
    ids=["zero", "bool", "numpy int", "index", "numpy uint8", "size max"],
)
def test_any_count_is_a_degree(degree, expected):
    for obj in (LSI(degree), LSI(degree=degree)):
        assert obj.get_degree() == expected
        assert repr(obj) == f"LeastSquaresInterpolator(degree={expected}, not fitted)"


@pytest.mark.parametrize(
    "degree, error, message",
    [
        (-1, OverflowError, None),
        (2**64, OverflowError, None),
        (2.5, TypeError, "argument 'degree': 'float' object cannot be interpreted as an integer"),
        ("2", TypeError, "argument 'degree': 'str' object cannot be interpreted as an integer"),
        (None, TypeError, "argument 'degree': 'NoneType' object cannot be interpreted as an integer"),
    ],
)
def test_a_degree_that_is_no_count_is_refused(degree, error, message):
    with pytest.raises(error) as info:
        LSI(degree)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message


def test_construction_binds_one_optional_parameter():
    with pytest.raises(TypeError) as info:
        LSI(1, 2)
    assert str(info.value) == "LeastSquaresInterpolator.__new__() takes from 0 to 1 positional arguments but 2 were given"
    with pytest.raises(TypeError) as info:
        LSI(deg=1)
    assert str(info.value) == "LeastSquaresInterpolator.__new__() got an unexpected keyword argument 'deg'"


def test_a_straight_line_is_recovered(line):
    np.testing.assert_allclose(line.get_coefficients(), [1.0, 2.0], rtol=0, atol=1e-12)
    assert line.r_squared() == pytest.approx(1.0, abs=1e-12)
    assert repr(line) == "LeastSquaresInterpolator(degree=1, fitted with 4 points, R²=1.0000)"
    assert line(10.0) == pytest.approx(21.0, abs=1e-11)  # extrapolated, no range restriction
    assert line(-1e6) == pytest.approx(-1999999.0, rel=1e-12)


@pytest.mark.parametrize(
    "call",
    [lambda o: o.get_coefficients(), lambda o: o.r_squared(), lambda o: o(0.5), lambda o: o([0.5])],
    ids=["get_coefficients", "r_squared", "call", "call list"],
)
def test_an_unfitted_instance_refuses_all_but_its_degree(call):
    obj = LSI(3)
    with pytest.raises(ValueError) as info:
        call(obj)
    assert str(info.value) == NOT_FITTED
    assert obj.get_degree() == 3


CORE_FAILURES = [
    (1, [0.0, 1.0], [1.0], "x and y must have the same length (2 vs 1)"),
    (1, [], [], "x and y cannot be empty"),
    (2, [0.0, 1.0], [1.0, 2.0], "Need at least 3 points for degree 2 polynomial"),
    (0, [], [], "x and y cannot be empty"),
    (1, [1.0, 1.0, 1.0], [0.0, 1.0, 2.0], "Singular matrix near pivot 1"),
    (SIZE_MAX, [0.0, 1.0], [0.0, 1.0], f"Need at least {SIZE_MAX + 1} points for degree {SIZE_MAX} polynomial"),
]


@pytest.mark.parametrize("degree, x, y, message", CORE_FAILURES)
def test_core_failures_are_value_errors(degree, x, y, message):
    obj = LSI(degree)
    with pytest.raises(ValueError) as info:
        obj.fit(x, y)
    assert type(info.value) is ValueError and str(info.value) == message
    assert repr(obj) == f"LeastSquaresInterpolator(degree={degree}, not fitted)"


def test_a_failed_fit_keeps_the_earlier_one(line):
    before = (repr(line), line.get_coefficients(), line.r_squared(), line([0.5, 5.0]))
    for x, y in [([0.0, 1.0], [1.0]), ([], []), ([1.0, 1.0, 1.0], [0.0, 1.0, 2.0]), ([0.0], [1.0])]:
        with pytest.raises(ValueError):
            line.fit(x, y)
        assert (repr(line), line.get_coefficients(), line.r_squared(), line([0.5, 5.0])) == before


@pytest.mark.parametrize("degree", [0, 1, 2, 3, 5])
def test_agrees_with_numpy_polyfit(degree):
    rng = np.random.default_rng(degree)
    x = rng.uniform(-1.5, 1.5, 60)
    y = np.cos(2.0 * x) + rng.normal(scale=0.1, size=60)
    obj = LSI(degree)
    obj.fit(x, y)

    coefficients = obj.get_coefficients()
    assert type(coefficients) is list and len(coefficients) == degree + 1
    expected = np.polyfit(x, y, degree)[::-1]  # numpy's come highest power first
    np.testing.assert_allclose(coefficients, expected, rtol=1e-9, atol=1e-11)

    q = np.concatenate((rng.uniform(-3.0, 3.0, 37), [0.0, -0.0, 1e3]))
    values = obj(q)
    np.testing.assert_allclose(values, np.polyval(expected[::-1], q), rtol=1e-9, atol=1e-11)
    # A batch is the single evaluations, bit for bit, in every form.
    singles = [obj(v) for v in q.tolist()]
    assert values.tolist() == singles == obj(q.tolist())

    fitted = np.polyval(expected[::-1], x)
    r2 = 1.0 - np.sum((y - fitted) ** 2) / np.sum((y - y.mean()) ** 2)
    assert obj.r_squared() == pytest.approx(r2, rel=1e-9, abs=1e-12)
    assert repr(obj) == f"LeastSquaresInterpolator(degree={degree}, fitted with 60 points, R²={obj.r_squared():.4f})"


def test_degree_zero_is_the_mean_and_equal_ordinates_count_as_perfect():
    obj = LSI(0)
    obj.fit([0.0, 1.0, 2.0, 3.0], [1.0, 2.0, 4.0, 5.0])
    assert obj.get_coefficients() == [3.0]
    assert obj.r_squared() == 0.0
    assert repr(obj) == "LeastSquaresInterpolator(degree=0, fitted with 4 points, R²=0.0000)"
    obj.fit([0.0, 1.0, 5.0], [2.5, 2.5, 2.5])
    assert obj.r_squared() == 1.0
    assert repr(obj) == "LeastSquaresInterpolator(degree=0, fitted with 3 points, R²=1.0000)"


def test_unsorted_and_repeated_abscissae_are_ordinary_data():
    obj = LSI(1)
    obj.fit([2.0, 0.0, 2.0, 1.0, 0.0], [3.0, 0.0, 5.0, 2.0, 2.0])
    np.testing.assert_allclose(obj.get_coefficients(), np.polyfit([2, 0, 2, 1, 0], [3, 0, 5, 2, 2], 1)[::-1])
    assert repr(obj).startswith("LeastSquaresInterpolator(degree=1, fitted with 5 points, R²=")


def test_non_finite_data_flow_into_the_values_and_the_repr():
    obj = LSI(1)
    obj.fit([0.0, 1.0, 2.0], [0.0, float("nan"), 1.0])
    assert np.isnan(obj.r_squared()) and np.isnan(obj(0.5))
    assert repr(obj) == "LeastSquaresInterpolator(degree=1, fitted with 3 points, R²=NaN)"


def test_the_coefficients_are_a_new_list_each_time(line):
    coefficients = line.get_coefficients()
    coefficients[0] = 99.0
    assert line.get_coefficients() != coefficients
    assert line.get_coefficients() is not line.get_coefficients()


@pytest.mark.parametrize(
    "member, signature",
    [
        (LSI, "(degree=2)"),
        (LSI.fit, "($self, x, y)"),
        (LSI.get_coefficients, "($self)"),
        (LSI.get_degree, "($self)"),
        (LSI.r_squared, "($self)"),
    ],
    ids=["class", "fit", "get_coefficients", "get_degree", "r_squared"],
)
def test_docstrings_are_signatures_alone(member, signature):
    assert member.__text_signature__ == signature
    assert member.__doc__ == ("" if member is LSI else None)


def test_signature_and_members():
    assert inspect.signature(LSI).parameters["degree"].default == 2
    own = sorted(name for name in vars(LSI) if not name.startswith("__"))
    assert own == ["derivative", "fit", "get_coefficients", "get_degree", "integrate", "r_squared"]
