"""Float and sequence conversion of arguments, and the wrapping of their TypeErrors."""

import sys
from fractions import Fraction

import numpy as np
import pytest

import ondrivo


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Raises:
    """An item whose __float__ raises the given exception."""

    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


class Indexed:
    """A sequence by __getitem__, reporting the given length (or raising for it)."""

    def __init__(self, items, length):
        self.items = items
        self.length = length

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, i):
        return self.items[i]


class FloatSub(float):
    pass


class MyTypeError(TypeError):
    pass


# x = [0, 1, 2], y = [0, 1, 4] written in every form the conversion accepts.
ACCEPTED = {
    "lists": ([0.0, 1.0, 2.0], [0.0, 1.0, 4.0]),
    "range and tuple": (range(3), (0, 1, 4)),
    "ints, bools, index, fraction": ([False, True, Index(2)], [0, Fraction(1), 4]),
    "float subclass, numpy scalars": ([FloatSub(0.0), np.float32(1.0), np.int64(2)], [0.0, 1.0, np.float64(4.0)]),
    "numpy int and float arrays": (np.arange(3), np.array([0.0, 1.0, 4.0], dtype=np.float32)),
    "byteswapped and int8 arrays": (np.array([0.0, 1.0, 2.0], dtype=">f8"), np.array([0, 1, 4], dtype=np.int8)),
    "strided and reversed float64 views": (np.array([2.0, 9.0, 1.0, 9.0, 0.0])[::-2], np.arange(6.0)[::2] ** 2 / 4),
    "length that cannot be had": (Indexed([0.0, 1.0, 2.0], OverflowError()), Indexed([0.0, 1.0, 4.0], KeyError())),
    "absurd length": (Indexed([0.0, 1.0, 2.0], sys.maxsize), Indexed([0.0, 1.0, 4.0], 0)),
}


@pytest.mark.parametrize("x, y", ACCEPTED.values(), ids=ACCEPTED.keys())
def test_fit_accepts(fresh, x, y):
    fresh.fit(x, y)
    assert fresh([0.5, 1.5]) == [0.5, 2.5]
    assert repr(fresh) == "LinearInterpolator(fitted with 3 points, x range: [0.00, 2.00])"


def test_float64_arrays_convert_exactly_as_their_items(fresh):
    rng = np.random.default_rng(5)
    x = rng.normal(size=2001)
    y = rng.normal(size=2001) * 1e-300
    q = rng.normal(size=500)
    from_items = ondrivo.LinearInterpolator()
    from_items.fit(list(x[::2]), list(y[::-2]))
    fresh.fit(x[::2], y[::-2])
    assert fresh(q).tobytes() == from_items(q).tobytes()


@pytest.mark.parametrize(
    "y_of",
    [
        lambda y: y,  # read in place
        lambda y: np.repeat(y, 2)[::2],  # strided: copied
        lambda y: y.astype(">f8"),  # byteswapped: converted
        lambda y: np.frombuffer(b"\0" + y.tobytes(), dtype=np.float64, count=y.size, offset=1),  # misaligned
    ],
    ids=["contiguous", "strided", "byteswapped", "misaligned"],
)
@pytest.mark.parametrize("cls", [ondrivo.CubicSplineInterpolator, ondrivo.QuadraticInterpolator, ondrivo.PchipInterpolator,
                                 ondrivo.AkimaInterpolator, ondrivo.SteffenInterpolator])
def test_fits_that_read_y_in_place_take_it_as_its_items(cls, y_of):
    rng = np.random.default_rng(6)
    x = np.cumsum(rng.uniform(0.5, 1.5, 301))
    y = rng.normal(size=301)
    q = rng.uniform(x[0] - 1.0, x[-1] + 1.0, 400)
    from_items, in_place = cls(), cls()
    from_items.fit(list(x), list(y))
    given = y_of(y)
    kept = given.copy()
    in_place.fit(x, given)
    assert in_place(q).tobytes() == from_items(q).tobytes()
    assert given.tobytes() == kept.tobytes()  # only read


def test_chebyshev_fit_reads_y_in_place():
    y = np.cos(np.arange(12.0))
    from_items, in_place = ondrivo.ChebyshevInterpolator(12), ondrivo.ChebyshevInterpolator(12)
    from_items.fit(list(y))
    in_place.fit(y)
    assert in_place.get_coefficients() == from_items.get_coefficients()


def test_float_parameters_accept_the_float_protocol(interp):
    interp.add_point(Index(3), True)
    interp.add_point(np.float32(-1.5), Fraction(1, 2))
    assert interp([-1.5, 3.0]) == [0.5, 1.0]


WRAPPED = [
    (lambda i: i.fit(5, [1.0]), "argument 'x': 'int' object cannot be cast as 'Sequence'"),
    (lambda i: i.fit([1.0], None), "argument 'y': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda i: i.fit({"a": 1}, [1.0]), "argument 'x': 'dict' object cannot be cast as 'Sequence'"),
    (lambda i: i.fit("ab", [1.0, 2.0]), "argument 'x': 'str' object cannot be converted to a list of floats"),
    (lambda i: i.fit([0.0, 1.0], "ab"), "argument 'y': 'str' object cannot be converted to a list of floats"),
    (lambda i: i.fit([0.0, "a"], [1.0, 2.0]), "argument 'x': must be real number, not str"),
    (lambda i: i.fit((0.0, 1.0), (1.0, None)), "argument 'y': must be real number, not NoneType"),
    (lambda i: i.fit(range(2), Indexed([1.0, []], 2)), "argument 'y': must be real number, not list"),
    (lambda i: i.update_y(1.5), "argument 'y': 'float' object cannot be cast as 'Sequence'"),
    (lambda i: i.add_point("a", 1.0), "argument 'x_new': must be real number, not str"),
    (lambda i: i.add_point(9.0, [1.0]), "argument 'y_new': must be real number, not list"),
    (lambda i: i.add_point(Raises(TypeError("no float")), 1.0), "argument 'x_new': no float"),
    (lambda i: i.fit([Raises(TypeError("no float"))], [1.0]), "argument 'x': no float"),
]


@pytest.mark.parametrize("call, message", WRAPPED)
def test_type_errors_are_wrapped_with_the_parameter_name(interp, call, message):
    with pytest.raises(TypeError) as info:
        call(interp)
    assert type(info.value) is TypeError
    assert str(info.value) == message
    assert info.value.__cause__ is None


def test_conversion_stops_at_the_first_parameter_that_fails(interp):
    with pytest.raises(TypeError, match=r"^argument 'x': "):
        interp.fit("ab", "cd")


def test_wrapping_keeps_the_cause(interp):
    cause = KeyError("inner")
    error = TypeError("no float")
    error.__cause__ = cause
    with pytest.raises(TypeError) as info:
        interp.add_point(Raises(error), 1.0)
    assert str(info.value) == "argument 'x_new': no float"
    assert info.value is not error
    assert info.value.__cause__ is cause


UNWRAPPED = [
    (lambda i: i.add_point(10**400, 1.0), OverflowError),
    (lambda i: i.add_point(1.5, Raises(ValueError("mine"))), ValueError),
    (lambda i: i.fit([Raises(MyTypeError("mine"))], [1.0]), MyTypeError),
    (lambda i: i.fit([0.0], [10**400]), OverflowError),
    (lambda i: i.update_y(Indexed([0.0, Raises(ZeroDivisionError("mine")), 1.0], 3)), ZeroDivisionError),
]


@pytest.mark.parametrize("call, error", UNWRAPPED)
def test_other_failures_pass_unchanged(interp, call, error):
    with pytest.raises(error) as info:
        call(interp)
    assert type(info.value) is error
    assert not str(info.value).startswith("argument ")


class Shrinker:
    """An item whose __float__ removes the last item of the given list."""

    def __init__(self, target):
        self.target = target

    def __float__(self):
        self.target.pop()
        return 0.0


class Grower:
    """An item whose __float__ appends one item to the given list."""

    def __init__(self, target):
        self.target = target

    def __float__(self):
        self.target.append(9.0)
        return 0.0


class PlainList(list):
    """Iterated through the iterator protocol, not the list fast path."""


@pytest.mark.parametrize("item", [Shrinker, Grower])
def test_a_list_changed_during_conversion_reads_as_iteration_reads_it(interp, item):
    def convert(kind):
        target = kind([0.5, 1.5, 0.5])
        target.insert(1, item(target))
        return interp(target)

    by_iteration = convert(PlainList)
    assert convert(list) == by_iteration
    assert len(by_iteration) == (3 if item is Shrinker else 5)


# Complex numbers in every form that has a float protocol of its own or
# reaches one through its items. None may lose its imaginary part, and none
# may get as far as NumPy's ComplexWarning (turned into an error here).
COMPLEX = {
    "complex": 1.5 + 2j,
    "complex with zero imaginary part": complex(1.5, 0.0),
    "numpy complex64": np.complex64(1.5 + 1j),
    "numpy complex128": np.complex128(1.5 + 1j),
    "numpy clongdouble": np.clongdouble(1.5 + 1j),
    "zero-dimensional complex array": np.array(1.5 + 1j),
    "one-element complex array": np.array([1.5 + 1j], dtype=np.complex64),
}

LI, LA, CS = ondrivo.LinearInterpolator, ondrivo.LagrangeInterpolator, ondrivo.CubicSplineInterpolator
CH, RB = ondrivo.ChebyshevInterpolator, ondrivo.RBFInterpolator

# (make a fitted instance, the failing call given the complex value, the
# parameter named in the error); the instance must come out unchanged.
COMPLEX_SITES = {
    "fit x item": (LI, lambda i, c: i.fit([0.0, 1.0, c], [0.0, 1.0, 4.0]), "x"),
    "fit y item": (LI, lambda i, c: i.fit([0.0, 1.0, 2.0], (0.0, c, 4.0)), "y"),
    "fit y read in place": (CS, lambda i, c: i.fit([0.0, 1.0, 2.0], [0.0, 1.0, c]), "y"),
    "update_y": (LI, lambda i, c: i.update_y([0.0, c, 4.0]), "y"),
    "add_point x_new": (LI, lambda i, c: i.add_point(c, 1.0), "x_new"),
    "add_point y_new": (LA, lambda i, c: i.add_point(1.5, c), "y_new"),
    "fit_function result": (CH, lambda i, c: i.fit_function(lambda x: c), "func"),
    "constructor number": (CH, lambda i, c: CH(4, c, 1.0), "x_min"),
    "rbf epsilon": (RB, lambda i, c: RB("gaussian", c), "epsilon"),
}


@pytest.mark.filterwarnings("error")
@pytest.mark.parametrize("site", COMPLEX_SITES)
@pytest.mark.parametrize("value", COMPLEX.values(), ids=COMPLEX.keys())
def test_complex_values_are_refused_with_type_error(site, value):
    cls, call, name = COMPLEX_SITES[site]
    obj = cls()
    if cls is CH:
        obj.fit_function(lambda x: x * x)
    else:
        obj.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    before = obj([0.25, 0.5, 0.75])
    with pytest.raises(TypeError) as info:
        call(obj, value)
    if name != "func":  # a callable's result is no parameter of its own
        assert str(info.value).startswith(f"argument '{name}': ")
    assert "complex" in str(info.value)
    assert obj([0.25, 0.5, 0.75]) == before


@pytest.mark.filterwarnings("error")
@pytest.mark.parametrize(
    "y",
    [np.array([1.0, 2.0, 1j]), np.array([1.0, 2.0, 3.0], dtype=np.complex64),
     np.array([1.0, 2.0, 3.0], dtype=np.clongdouble), [np.complex64(1.0), 2.0, 3.0]],
    ids=["complex128 array", "complex64 array with real values", "clongdouble array", "list"],
)
def test_complex_arrays_and_lists_are_refused_by_fits(interp, y):
    for call in (lambda: interp.fit([0.0, 1.0, 2.0], y), lambda: interp.update_y(y),
                 lambda: CS().fit([0.0, 1.0, 2.0], y), lambda: CH(3).fit(y)):
        with pytest.raises(TypeError, match="complex"):
            call()
    assert interp([0.5, 1.5]) == [0.5, 2.5]


@pytest.mark.parametrize("error", [KeyboardInterrupt(), SystemExit(3), GeneratorExit(), MemoryError()],
                         ids=lambda e: type(e).__name__)
def test_interrupts_and_exhaustion_pass_through_fits_unchanged(interp, error):
    for call in (lambda: interp.fit([0.0, Raises(error), 2.0], [0.0, 1.0, 4.0]),
                 lambda: interp.add_point(Raises(error), 1.0),
                 lambda: interp.update_y(Indexed([0.0, 1.0, 4.0], error))):
        with pytest.raises(type(error)) as info:
            call()
        assert info.value is error
    assert interp([0.5, 1.5]) == [0.5, 2.5]
