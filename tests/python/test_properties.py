"""Properties of every class over generated data (hypothesis):

- every accepted kind of input gives the values its plain form gives: a
  float, an int, a NumPy scalar and a 0-d array as one point; a list, a
  tuple, a float64 array and arrays of other dtypes as the list of their
  items; the same for the data of a fit;
- a generator is no sequence: refused by fit (TypeError) and by __call__
  (ValueError), with the instance unchanged;
- a failed call (refused data, arguments of any other kind) leaves the
  instance as it was, and no exception but the documented ones escapes;
- re-entrant use from the argument's own Python code is refused with the
  borrow errors, and the instance stays usable.

The runs are derandomized, so that CI sees the same examples every time.
"""

import math

import numpy as np
import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

from members import SPECS, outcome, state
from test_borrow import CallsBack

settings.register_profile(
    "ondrivo", derandomize=True, database=None, deadline=None, max_examples=40,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much],
)
settings.load_profile("ondrivo")

DOCUMENTED = (ValueError, TypeError, OverflowError, RuntimeError)
spec_params = pytest.mark.parametrize("spec", SPECS, ids=[s.label for s in SPECS])

finite = st.floats(-8.0, 8.0, allow_nan=False, allow_infinity=False)
awkward = st.one_of(
    finite,
    st.floats(allow_nan=True, allow_infinity=True),
    st.sampled_from([0.0, -0.0, 5e-324, -5e-324, 1e308, -1e308, 1e-300, float("nan"), float("inf")]),
)


def queries(spec):
    """Queries the class answers: inside the Chebyshev interval, anywhere
    (awkward values included) for the others."""
    if spec.name == "ChebyshevInterpolator":
        return st.floats(-1.0, 2.0)
    return st.one_of(finite, awkward)


@st.composite
def fit_data(draw, spec):
    """Data that the class fits: distinct abscissae, sorted where the class
    needs it, in a range where the global polynomials stay finite."""
    if spec.name == "ChebyshevInterpolator":
        return ([draw(finite) for _ in range(spec.ctor[0])],)
    least = {"QuadraticInterpolator": 3, "CubicSplineInterpolator": 2, "LeastSquaresInterpolator": 3}.get(spec.name, 1)
    xs = draw(st.lists(st.integers(-40, 40), min_size=max(least, 2), max_size=8, unique=True))
    x = [v / 8.0 for v in xs]
    if spec.name in ("QuadraticInterpolator", "CubicSplineInterpolator", "PchipInterpolator", "AkimaInterpolator",
                     "SteffenInterpolator"):
        x.sort()
    y = [draw(finite) for _ in x]
    if spec.ctor_keywords.get("bc_type") == "periodic":
        y[-1] = y[0]
    if spec.name == "HermiteInterpolator":
        return (x, y, [draw(finite) for _ in x])
    return (x, y)


def fitted_with(spec, args):
    """A new instance fitted with generated data; an example whose data the
    class refuses (a singular kernel system) is not one to judge."""
    obj = spec.new()
    try:
        obj.fit(*args)
    except ValueError:
        assume(False)
    return obj


def kinds_of_sequence(values):
    """The accepted sequence kinds of these values, each with the list of
    floats it stands for."""
    array = np.array(values)
    with np.errstate(over="ignore"):  # huge values become infinite in float32
        single = array.astype(np.float32)
    return [
        (list(values), values),
        (tuple(values), values),
        (array, values),
        (single, [float(v) for v in single]),
        (np.asfortranarray(array), values),
        (range(len(values)), [float(i) for i in range(len(values))]),
        (np.arange(len(values), dtype=np.int32), [float(i) for i in range(len(values))]),
    ]


def takes_as_float(sequence):
    """Whether the float protocol takes this array of one element, as older
    NumPy does (newer NumPy refuses it): the array is then one point."""
    if not isinstance(sequence, np.ndarray) or sequence.size != 1:
        return False
    try:
        float(sequence)
    except (TypeError, DeprecationWarning):  # the warning where warnings are errors
        return False
    return True


@spec_params
@given(data=st.data())
def test_every_sequence_kind_evaluates_as_its_list(spec, data):
    obj = fitted_with(spec, data.draw(fit_data(spec)))
    q = data.draw(st.lists(queries(spec), max_size=12))
    for given_, as_list in kinds_of_sequence(q):
        got = outcome(lambda: obj(given_))
        expected = outcome(lambda: obj(as_list))
        if expected[0] == "raise":
            assert got == expected, type(given_)
        elif takes_as_float(given_):  # one point: as eval, which may differ from a batch at a knot
            assert got == outcome(lambda: obj(as_list[0])), type(given_)
        else:
            kind = "ndarray" if isinstance(given_, np.ndarray) and given_.dtype == np.float64 else "list"
            assert got == ("ok", kind, expected[2]), type(given_)


@spec_params
@given(data=st.data())
def test_every_scalar_kind_evaluates_as_its_float(spec, data):
    obj = fitted_with(spec, data.draw(fit_data(spec)))
    v = data.draw(queries(spec))
    expected = outcome(lambda: obj(v))
    if spec.name != "ChebyshevInterpolator":
        assert expected[0] == "ok"
    assert outcome(lambda: obj(np.float64(v))) == expected
    assert outcome(lambda: obj(np.array(v))) == expected
    i = data.draw(st.integers(-1, 2))
    assert outcome(lambda: obj(i)) == outcome(lambda: obj(float(i))) == outcome(lambda: obj(np.int64(i)))
    assert outcome(lambda: obj(bool(i))) == outcome(lambda: obj(float(bool(i))))


@spec_params
@given(data=st.data())
def test_every_fit_kind_fits_as_its_lists(spec, data):
    args = data.draw(fit_data(spec))
    reference = fitted_with(spec, args)
    for kind in (tuple, np.array, np.asfortranarray):
        obj = spec.new()
        obj.fit(*(kind(a) for a in args))
        assert state(spec, obj) == state(spec, reference), kind
    # Integer data, as a list of ints, a range or an integer array.
    n = len(args[0])
    ints = [list(range(n))] + [[(3 * i) % 7 for i in range(n)] for _ in args[1:]]
    reference = spec.new()
    try:
        reference.fit(*([float(v) for v in a] for a in ints))
    except ValueError:
        return
    for kind in (list, lambda a: np.array(a, dtype=np.int32)):
        obj = spec.new()
        obj.fit(*(kind(a) for a in ints))
        assert state(spec, obj) == state(spec, reference)


@spec_params
@given(data=st.data())
def test_a_failed_fit_changes_nothing(spec, data):
    obj = spec.new()
    if data.draw(st.booleans()):
        obj.fit(*data.draw(fit_data(spec)))
    before = state(spec, obj)
    arity = len(spec.data)
    lengths = data.draw(st.lists(st.integers(0, 6), min_size=arity, max_size=arity))
    args = [data.draw(st.lists(awkward, min_size=n, max_size=n)) for n in lengths]
    if data.draw(st.booleans()):
        args = [(v for v in a) for a in args]  # generators: no sequences
    try:
        obj.fit(*args)
    except DOCUMENTED as e:
        assert not isinstance(e, RuntimeError)
        assert state(spec, obj) == before


# Arguments of every other kind: none may get further than a documented
# exception, and none may change the instance.
ODD_ARGUMENTS = st.one_of(
    st.none(), st.text(max_size=3), st.binary(max_size=3), st.complex_numbers(), st.integers(),
    st.dictionaries(st.text(max_size=2), st.floats(), max_size=2),
    st.lists(st.one_of(st.floats(), st.text(max_size=2), st.none(), st.integers()), max_size=4),
    st.tuples(st.lists(st.floats(), max_size=3)), st.builds(object), st.just(np.array([[1.0, 2.0]])),
    st.just(np.array(["a", "b"])), st.just(np.arange(6.0)[::3]), st.just(Ellipsis),
)


@spec_params
@given(data=st.data())
def test_odd_arguments_raise_only_documented_exceptions(spec, data):
    obj = spec.fitted()
    before = state(spec, obj)
    members = ["fit", "__call__", "derivative", "integrate"]
    members += [m for m in ("update_y", "add_point", "set_method", "fit_function") if hasattr(obj, m)]
    member = data.draw(st.sampled_from(members))
    method = obj if member == "__call__" else getattr(obj, member)
    args = data.draw(st.lists(ODD_ARGUMENTS, max_size=4))
    try:
        method(*args)
    except DOCUMENTED as e:
        assert not isinstance(e, RuntimeError), e
        assert state(spec, obj) == before


@spec_params
@given(data=st.data())
def test_reentrant_use_is_refused_and_the_instance_stays_usable(spec, data):
    obj = spec.fitted()
    before = state(spec, obj)
    inner = data.draw(st.sampled_from(["fit", "call", "repr", "derivative", "integrate"] + list(spec.readers)))
    inner_call = {
        "fit": lambda: obj.fit(*spec.data),
        "call": lambda: obj(0.5),
        "repr": lambda: repr(obj),
        "derivative": lambda: obj.derivative(0.5, 2),
        "integrate": lambda: obj.integrate(0.0, 0.5),
    }.get(inner, lambda: getattr(obj, inner)())
    back = CallsBack(inner_call, swallow=True)
    outer = data.draw(st.sampled_from(["fit", "call list", "call scalar", "derivative list", "derivative scalar"]))
    if outer == "fit":
        try:
            obj.fit(*([[back]] * len(spec.data)))
        except DOCUMENTED:
            pass
        # Under the exclusive use of fit every inner call is refused.
        assert str(back.caught) in ("Already borrowed", "Already mutably borrowed")
    else:
        method = obj.derivative if outer.startswith("derivative") else obj
        method([back] if outer.endswith("list") else back)
        # Under a shared use only a change is refused.
        assert (back.caught and str(back.caught)) == ("Already borrowed" if inner == "fit" else None)
        assert state(spec, obj) == before
    obj.fit(*spec.data)  # the use was released: a change goes through
    assert state(spec, obj) == before
