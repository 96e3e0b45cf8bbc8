"""__call__: which argument takes which path, and what each path returns."""

import warnings
from fractions import Fraction

import numpy as np
import pytest

import ondrivo

NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
NOT_EVALUABLE = "Input must be a float, list of floats, or NumPy array"


def numpy_converts_one_element_arrays():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            float(np.array([0.5]))
        except TypeError:
            return False
    return True


class Index:
    def __index__(self):
        return 1


class HasFloat:
    def __float__(self):
        return 1.5


class SubArray(np.ndarray):
    pass


def unaligned(values):
    data = np.asarray(values, dtype=np.float64).tobytes()
    array = np.frombuffer(b"\0" + data, dtype=np.float64, offset=1)
    assert array.ctypes.data % 8 != 0
    return array


# On x [0, 1, 2], y [0, 1, 4]: each argument, the type of the result, its value.
SCALARS = {
    "float": (0.5, 0.5),
    "int": (2, 4.0),
    "bool": (True, 1.0),
    "huge float holds the end": (1e300, 4.0),
    "float subclass": (np.float64(1.5), 2.5),
    "numpy float32": (np.float32(0.5), 0.5),
    "numpy int": (np.int16(1), 1.0),
    "zero-dimensional array": (np.array(1.5), 2.5),
    "fraction": (Fraction(1, 2), 0.5),
    "__index__": (Index(), 1.0),
    "__float__": (HasFloat(), 2.5),
}


@pytest.mark.parametrize("x, expected", SCALARS.values(), ids=SCALARS.keys())
def test_scalars_give_a_float(interp, x, expected):
    result = interp(x)
    assert type(result) is float
    assert result == expected


def test_nan_gives_nan(interp):
    assert np.isnan(interp(float("nan")))


LISTS = {
    "list": ([0.5, 1.5], [0.5, 2.5]),
    "tuple": ((0.5, 1.5), [0.5, 2.5]),
    "range": (range(3), [0.0, 1.0, 4.0]),
    "empty list": ([], []),
    "unsorted with ends": ([3.0, -1.0, 0.5, 2.0], [4.0, 0.0, 0.5, 4.0]),
    "integer array": (np.array([0, 1]), [0.0, 1.0]),
    "float32 array": (np.array([0.5, 1.5], dtype=np.float32), [0.5, 2.5]),
    "byteswapped float64": (np.array([0.5, 1.5], dtype=np.float64).astype(">f8" if np.little_endian else "<f8"),
                            [0.5, 2.5]),
    "strided float32": (np.arange(4.0, dtype=np.float32)[::2], [0.0, 4.0]),
    "bytes": (b"\x00\x01", [0.0, 1.0]),
}


@pytest.mark.parametrize("x, expected", LISTS.values(), ids=LISTS.keys())
def test_sequences_give_a_list(interp, x, expected):
    result = interp(x)
    assert type(result) is list
    assert result == expected
    assert all(type(v) is float for v in result)


ARRAYS = {
    "array": (np.array([0.5, 1.5]), [0.5, 2.5]),
    "empty": (np.array([]), []),
    "read-only": (np.frombuffer(np.array([0.5, 1.5, 2.5]).tobytes()), [0.5, 2.5, 4.0]),
    "unaligned": (unaligned([0.5, 1.5, 0.25]), [0.5, 2.5, 0.25]),
    "subclass": (np.array([1.5, 0.5]).view(SubArray), [2.5, 0.5]),
    "contiguous slice": (np.arange(6.0)[1:3] / 2, [0.5, 1.0]),
    "dtype 'd'": (np.array([0.25, 3.0], dtype="d"), [0.25, 4.0]),
}


@pytest.mark.parametrize("x, expected", ARRAYS.values(), ids=ARRAYS.keys())
def test_float64_arrays_give_a_new_array(interp, x, expected):
    before = x.copy()
    result = interp(x)
    assert type(result) is np.ndarray
    assert result.dtype == np.float64 and result.ndim == 1 and result.flags.c_contiguous
    assert result.tolist() == expected
    assert not np.shares_memory(result, x)
    assert np.array_equal(x, before)


def test_a_one_element_array_is_offered_to_the_float_protocol_first(interp):
    result = interp(np.array([0.5]))
    if numpy_converts_one_element_arrays():
        assert type(result) is float
        assert result == 0.5
    else:
        assert type(result) is np.ndarray
        assert result.tolist() == [0.5]


def test_a_two_dimensional_array_goes_the_sequence_way(interp):
    x = np.array([[0.5], [1.5]])
    if numpy_converts_one_element_arrays():
        assert interp(x) == [0.5, 2.5]
    else:
        with pytest.raises(ValueError, match=f"^{NOT_EVALUABLE}$"):
            interp(x)


@pytest.mark.parametrize(
    "x",
    [np.arange(4.0)[::2], np.arange(3.0)[::-1], np.zeros((3, 2))[:, 0]],
    ids=["step 2", "reversed", "column"],
)
def test_a_strided_float64_array_is_refused(interp, x):
    with pytest.raises(TypeError) as info:
        interp(x)
    assert str(info.value) == "The given array is not contiguous"


@pytest.mark.parametrize(
    "x",
    ["0.5", {"a": 1}, [0.5, "a"], None, object(), [[0.5]], 1j],
    ids=["str", "dict", "list with str", "None", "object", "nested list", "complex"],
)
def test_anything_else_is_refused(interp, x):
    with pytest.raises(ValueError) as info:
        interp(x)
    assert str(info.value) == NOT_EVALUABLE


@pytest.mark.parametrize(
    "x",
    [0.5, 1, [0.5], (), [], np.array([0.5, 1.5]), np.array([])],
    ids=["float", "int", "list", "empty tuple", "empty list", "array", "empty array"],
)
def test_every_path_refuses_an_unfitted_instance(fresh, x):
    with pytest.raises(ValueError) as info:
        fresh(x)
    assert str(info.value) == NOT_FITTED


DATA = {
    "random": np.sort(np.random.default_rng(1).uniform(-5.0, 5.0, 40)),
    "equally spaced": np.linspace(-3.0, 7.0, 33),
    "two points": np.array([-1.0, 2.5]),
}


@pytest.mark.parametrize("xp", DATA.values(), ids=DATA.keys())
def test_values_agree_with_numpy_interp_inside_the_data(xp):
    rng = np.random.default_rng(7)
    fp = rng.normal(size=xp.size)
    order = rng.permutation(xp.size)
    interp = ondrivo.LinearInterpolator()
    interp.fit(xp[order], fp[order].tolist())

    queries = rng.uniform(xp[0], xp[-1], 200)
    for q in (queries, np.sort(queries)):
        expected = np.interp(q, xp, fp)
        np.testing.assert_allclose(interp(q), expected, rtol=1e-13, atol=1e-13)
        np.testing.assert_allclose(interp(q.tolist()), expected, rtol=1e-13, atol=1e-13)
        np.testing.assert_allclose([interp(v) for v in q[:20]], expected[:20], rtol=1e-13, atol=1e-13)
    # On the knots themselves, a single query returns the data exactly.
    assert [interp(v) for v in xp.tolist()] == fp.tolist()


COMPLEX_ARGUMENTS = {
    "complex": 0.5 + 1j,
    "complex with zero imaginary part": complex(0.5, 0.0),
    "numpy complex64": np.complex64(0.5),
    "numpy complex128": np.complex128(0.5 + 1j),
    "numpy clongdouble": np.clongdouble(0.5),
    "zero-dimensional complex array": np.array(0.5 + 0j),
    "one-element complex array": np.array([0.5 + 0j]),
    "complex128 array": np.array([1.0, 2.0, 1j]),
    "complex64 array": np.array([0.5, 1.5], dtype=np.complex64),
    "two-dimensional complex array": np.zeros((2, 2), dtype=np.complex128),
    "list of numpy complex scalars": [np.complex64(0.5), np.complex128(1.5)],
    "list with a complex array": [0.5, np.array(1.5 + 0j)],
}


@pytest.mark.filterwarnings("error")  # no ComplexWarning either
@pytest.mark.parametrize("x", COMPLEX_ARGUMENTS.values(), ids=COMPLEX_ARGUMENTS.keys())
def test_complex_arguments_are_refused_never_cut_to_their_real_part(interp, x):
    with pytest.raises(ValueError) as info:
        interp(x)
    assert str(info.value) == NOT_EVALUABLE


class RaisesOnFloat:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


class RaisingSequence:
    """A sequence whose iteration, or whose length, raises the given error."""

    def __init__(self, error, at):
        self.error = error
        self.at = at

    def __len__(self):
        if self.at == "len":
            raise self.error
        return 2

    def __getitem__(self, i):
        if self.at == "item":
            raise self.error
        if i >= 2:
            raise IndexError(i)
        return 0.5


UNDISCARDABLE = [KeyboardInterrupt(), SystemExit(2), GeneratorExit(), MemoryError()]


@pytest.mark.parametrize("error", UNDISCARDABLE, ids=lambda e: type(e).__name__)
@pytest.mark.parametrize(
    "make",
    [RaisesOnFloat, lambda e: [0.5, RaisesOnFloat(e)], lambda e: RaisingSequence(e, "item"),
     lambda e: RaisingSequence(e, "len")],
    ids=["float step", "item of a list", "iteration", "length"],
)
def test_interrupts_and_exhaustion_are_never_swallowed_by_the_dispatch(interp, error, make):
    with pytest.raises(type(error)) as info:
        interp(make(error))
    assert info.value is error
    assert interp(0.5) == 0.5  # the shared use was given back


@pytest.mark.parametrize("error", [RuntimeError("no"), ZeroDivisionError(), ArithmeticError()],
                         ids=lambda e: type(e).__name__)
def test_ordinary_exceptions_of_the_conversion_are_replaced(interp, error):
    for x in (RaisesOnFloat(error), [0.5, RaisesOnFloat(error)], RaisingSequence(error, "item")):
        with pytest.raises(ValueError) as info:
            interp(x)
        assert str(info.value) == NOT_EVALUABLE
    assert interp(RaisingSequence(error, "len")) == [0.5, 0.5]  # the length is only a hint
