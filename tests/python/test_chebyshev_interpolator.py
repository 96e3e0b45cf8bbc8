"""ChebyshevInterpolator: its constructor parameters and their conversions,
the nodes, fit and fit_function (which calls back into Python under the
exclusive use), the method switch, the range rule, agreement with NumPy's
Chebyshev interpolation, its repr and its docstrings."""

import inspect
import math
import threading

import numpy as np
import pytest
from numpy.polynomial import chebyshev as npcheb

import ondrivo

CI = ondrivo.ChebyshevInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(y) first."
NEW_REPR = "ChebyshevInterpolator(n_points=10, x_range=[-1.00, 1.00], method=Clenshaw, not fitted)"
NEW = "ChebyshevInterpolator.__new__()"


def reference_nodes(n, a, b):
    """The nodes, one rounding per step: both nodes of a pair from one offset."""
    mid = (a + b) * 0.5
    half = (b - a) * 0.5
    nodes = [mid] * n
    for j in range(n // 2):
        offset = half * math.cos(((2 * j + 1) * math.pi) / (2 * n))
        nodes[j] = mid + offset
        nodes[n - 1 - j] = mid - offset
    return nodes


def reference_eval(c, a, b, x, clenshaw, batched=False):
    """One query as the core evaluates it: a single query maps x by
    ((x - a) + (x - a)) / (b - a) - 1, a Clenshaw batch by x * s + o."""
    if batched and clenshaw:
        s = 2.0 / (b - a)
        t = x * s + (-1.0 - a * s)
    else:
        t = ((x - a) + (x - a)) / (b - a) - 1.0
    if clenshaw:
        b1 = b2 = 0.0
        for ck in reversed(c):
            b1, b2 = ((t + t) * b1 + ck) - b2, b1
        return b1 - t * b2
    total, back, tk = 0.0, 0.0, 1.0
    for k, ck in enumerate(c):
        if k == 1:
            back, tk = tk, t
        elif k >= 2:
            back, tk = tk, (t + t) * tk - back
        total += tk * ck
    return total


def fitted(f, n=10, a=-1.0, b=1.0, use_clenshaw=True):
    obj = CI(n, a, b, use_clenshaw)
    obj.fit([f(x) for x in obj.get_nodes()])
    return obj


# ---------------------------------------------------------------------------
# Construction


def test_a_new_instance_has_its_nodes_but_no_coefficients():
    obj = CI()
    assert repr(obj) == NEW_REPR
    nodes = obj.get_nodes()
    assert type(nodes) is list and len(nodes) == 10
    assert nodes == reference_nodes(10, -1.0, 1.0)
    with pytest.raises(ValueError) as info:
        obj.get_coefficients()
    assert str(info.value) == NOT_FITTED


@pytest.mark.parametrize(
    "n, a, b, expected",
    [
        (1, 2.0, 5.0, [3.5]),  # the midpoint
        (2, -1.0, 1.0, [0.7071067811865476, -0.7071067811865476]),
        (5, -1.0, 1.0, [0.9510565162951535, 0.5877852522924731, 0.0, -0.5877852522924731, -0.9510565162951535]),
        (7, -3.0, 5.5, None),
        (32, 0.0, 1e-3, None),
    ],
)
def test_nodes_bit_for_bit_in_descending_order(n, a, b, expected):
    nodes = CI(n, a, b).get_nodes()
    assert nodes == (expected if expected is not None else reference_nodes(n, a, b))
    assert all(a < x < b for x in nodes) and nodes == sorted(nodes, reverse=True)


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        ((4, 0.0, 2.0, False), {}, "n_points=4, x_range=[0.00, 2.00], method=Direct"),
        (
            (),
            dict(use_clenshaw=False, x_max=2.0, x_min=0.0, n_points=4),
            "n_points=4, x_range=[0.00, 2.00], method=Direct",
        ),
        ((np.int64(4), np.float32(0.5), 2, np.bool_(False)), {}, "n_points=4, x_range=[0.50, 2.00], method=Direct"),
        ((Index(3),), dict(use_clenshaw=np.True_), "n_points=3, x_range=[-1.00, 1.00], method=Clenshaw"),
        ((True, -0.125, 1e6), {}, "n_points=1, x_range=[-0.12, 1000000.00], method=Clenshaw"),
        ((2, math.nan), {}, "n_points=2, x_range=[NaN, 1.00], method=Clenshaw"),  # NaN passes the check
    ],
)
def test_construction_converts_count_floats_and_flag(args, kwargs, text):
    assert repr(CI(*args, **kwargs)) == f"ChebyshevInterpolator({text}, not fitted)"


@pytest.mark.parametrize(
    "args, kwargs, error, text",
    [
        ((), dict(n_points=0), ValueError, "n_points must be positive"),
        ((0, 2.0, 1.0), {}, ValueError, "n_points must be positive"),
        ((), dict(x_min=2.0, x_max=2.0), ValueError, "x_min must be less than x_max"),
        ((3, 1.0, -1.0), {}, ValueError, "x_min must be less than x_max"),
        ((), dict(n_points=-1), OverflowError, "can't convert negative int to unsigned"),
        ((), dict(n_points=2**64), OverflowError, None),
        ((), dict(n_points=2.5), TypeError, "argument 'n_points': 'float' object cannot be interpreted as an integer"),
        ((), dict(n_points="3"), TypeError, "argument 'n_points': 'str' object cannot be interpreted as an integer"),
        ((), dict(x_min="a"), TypeError, "argument 'x_min': must be real number, not str"),
        ((), dict(x_max=None), TypeError, "argument 'x_max': must be real number, not NoneType"),
        ((), dict(use_clenshaw=1), TypeError, "argument 'use_clenshaw': 'int' object cannot be cast as 'bool'"),
        ((), dict(use_clenshaw=None), TypeError, "argument 'use_clenshaw': 'NoneType' object cannot be cast as 'bool'"),
        (
            (),
            dict(use_clenshaw=np.array([True])),
            TypeError,
            "argument 'use_clenshaw': 'ndarray' object cannot be cast as 'bool'",
        ),
        # Conversion in parameter order, all of it before the creation.
        ((2.5, "a", 1.0, 1), {}, TypeError, "argument 'n_points': 'float' object cannot be interpreted as an integer"),
        ((0, 2.0, 1.0, 1), {}, TypeError, "argument 'use_clenshaw': 'int' object cannot be cast as 'bool'"),
        ((1, 2, 3, True, 5), {}, TypeError, f"{NEW} takes from 0 to 4 positional arguments but 5 were given"),
        ((), dict(n=3), TypeError, f"{NEW} got an unexpected keyword argument 'n'"),
        ((3,), dict(n_points=3), TypeError, f"{NEW} got multiple values for argument 'n_points'"),
    ],
)
def test_construction_failures(args, kwargs, error, text):
    with pytest.raises(Exception) as info:
        CI(*args, **kwargs)
    assert type(info.value) is error  # an OverflowError is not wrapped
    if text is not None:
        assert str(info.value) == text


@pytest.mark.parametrize("n_points", [2**62, 2**64 - 1], ids=["2**62", "2**64-1"])
def test_a_count_beyond_memory_is_a_memory_error(n_points):
    # Both fit the size type, so they reach the core, which cannot hold the
    # nodes: refused whole, never created with fewer.
    with pytest.raises(MemoryError):
        CI(n_points)
    assert len(CI(3).get_nodes()) == 3


# ---------------------------------------------------------------------------
# fit, coefficients, method


def test_unit_ordinates_give_one_unit_coefficient():
    n = 8
    t = CI(n).get_nodes()  # on [-1, 1] the nodes are their own abscissae
    for k in range(n):
        obj = CI(n)
        obj.fit(npcheb.chebval(t, [0.0] * k + [1.0]))
        np.testing.assert_allclose(obj.get_coefficients(), np.eye(n)[k], rtol=0, atol=1e-14)


def test_a_failed_fit_keeps_the_earlier_one():
    obj = CI()
    with pytest.raises(ValueError) as info:
        obj.fit([1.0, 2.0])
    assert str(info.value) == "Expected 10 y values (one for each Chebyshev node), got 2"
    assert repr(obj) == NEW_REPR

    obj.fit(np.arange(10.0))
    coefficients = obj.get_coefficients()
    values = obj([-0.3, 0.6])
    for wrong in ([0.0] * 9, [0.0] * 11, []):
        with pytest.raises(ValueError) as info:
            obj.fit(wrong)
        assert str(info.value) == f"Expected 10 y values (one for each Chebyshev node), got {len(wrong)}"
    assert obj.get_coefficients() == coefficients
    assert obj([-0.3, 0.6]) == values
    assert repr(obj) == NEW_REPR.replace("not fitted", "fitted")


def test_returned_lists_are_new_objects():
    obj = fitted(math.exp, n=4)
    for read in (obj.get_nodes, obj.get_coefficients):
        first = read()
        first[0] = 99.0
        assert read() is not first and read()[0] != 99.0


def test_set_method_switches_without_refit():
    obj = CI(4, 0.0, 2.0, False)
    obj.fit([1.0, -2.0, 0.5, 3.0])
    coefficients = obj.get_coefficients()
    queries = np.linspace(0.0, 2.0, 41)
    direct = obj(queries)
    assert obj.set_method(True) is None
    assert repr(obj) == "ChebyshevInterpolator(n_points=4, x_range=[0.00, 2.00], method=Clenshaw, fitted)"
    np.testing.assert_allclose(obj(queries), direct, rtol=1e-14, atol=1e-14)
    assert obj.get_coefficients() == coefficients
    obj.set_method(use_clenshaw=np.False_)
    assert "method=Direct" in repr(obj)
    assert obj(queries).tolist() == direct.tolist()

    for flag, text in [(1, "'int' object cannot be cast as 'bool'"), (1.0, "'float' object cannot be cast as 'bool'")]:
        with pytest.raises(TypeError) as info:
            obj.set_method(flag)
        assert str(info.value) == f"argument 'use_clenshaw': {text}"
    with pytest.raises(TypeError) as info:
        obj.set_method()
    assert str(info.value) == (
        "ChebyshevInterpolator.set_method() missing 1 required positional argument: 'use_clenshaw'"
    )
    assert "method=Direct" in repr(obj)


def test_set_method_works_before_any_fit():
    obj = CI()
    obj.set_method(False)
    assert repr(obj) == NEW_REPR.replace("Clenshaw", "Direct")
    obj.fit([2.0] * 10)
    assert obj(0.25) == pytest.approx(2.0, abs=1e-15)


# ---------------------------------------------------------------------------
# Evaluation


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["Clenshaw", "Direct"])
def test_values_are_the_cores_bit_for_bit(use_clenshaw):
    # A batch and a single query each compute exactly what the core states:
    # nothing in between rounds again or takes another path.
    a, b = -0.75, 2.5
    obj = fitted(lambda x: math.exp(0.3 * x) * math.sin(x), 13, a, b, use_clenshaw)
    c = obj.get_coefficients()
    queries = np.random.default_rng(3).uniform(a, b, 77).tolist() + [a, b]
    single = [reference_eval(c, a, b, x, use_clenshaw) for x in queries]
    batch = [reference_eval(c, a, b, x, use_clenshaw, batched=True) for x in queries]
    assert [obj(x) for x in queries] == single
    assert obj(queries) == batch
    assert obj(np.array(queries)).tolist() == batch
    if not use_clenshaw:
        assert batch == single


def test_a_single_node_gives_its_ordinate_everywhere():
    for use_clenshaw in (True, False):
        obj = CI(1, -2.0, 3.0, use_clenshaw)
        assert obj.get_nodes() == [0.5]
        obj.fit([4.25])
        assert obj.get_coefficients() == [4.25]
        queries = [-2.0, -1.0, 0.5, 2.999, 3.0]
        assert [obj(x) for x in queries] == [4.25] * 5
        assert obj(queries) == [4.25] * 5


def test_polynomials_below_the_node_count_are_reproduced():
    p = [0.5, -1.0, 2.0, 0.25, -0.75, 1.5]  # degree 5, power basis
    a, b = -2.0, 3.0
    queries = np.linspace(a, b, 101)
    for use_clenshaw in (True, False):
        obj = fitted(lambda x: np.polynomial.polynomial.polyval(x, p), 6, a, b, use_clenshaw)
        expected = np.polynomial.polynomial.polyval(queries, p)
        np.testing.assert_allclose(obj(queries), expected, rtol=1e-12, atol=1e-12)


FUNCTIONS = {
    "sin on [0, 3]": (np.sin, 12, 0.0, 3.0),
    "exp on [-2, 1.5]": (np.exp, 16, -2.0, 1.5),
    "runge on [-1, 1]": (lambda x: 1.0 / (1.0 + 25.0 * x * x), 41, -1.0, 1.0),
    "cos on [10, 10.5]": (np.cos, 7, 10.0, 10.5),
}


@pytest.mark.parametrize("f, n, a, b", FUNCTIONS.values(), ids=FUNCTIONS.keys())
def test_agrees_with_numpy_chebyshev_interpolation(f, n, a, b):
    # NumPy interpolates at the same nodes, Chebyshev points of the first kind.
    reference = npcheb.Chebyshev.interpolate(f, n - 1, domain=[a, b])
    obj = CI(n, a, b)
    numpy_nodes = a + (npcheb.chebpts1(n) + 1.0) * ((b - a) / 2)  # ascending
    np.testing.assert_allclose(obj.get_nodes()[::-1], numpy_nodes, rtol=1e-15, atol=1e-15)
    obj.fit_function(lambda x: float(f(x)))
    # Both sum n products of the ordinates in their own order: they agree to
    # a few roundings of the largest ordinate per coefficient.
    tolerance = 8 * n * np.finfo(float).eps * np.max(np.abs(f(np.array(obj.get_nodes()))))
    np.testing.assert_allclose(obj.get_coefficients(), reference.coef, rtol=0, atol=tolerance)
    queries = np.linspace(a, b, 301)
    expected = reference(queries)
    for use_clenshaw in (True, False):
        obj.set_method(use_clenshaw)
        np.testing.assert_allclose(obj(queries), expected, rtol=0, atol=tolerance)
        np.testing.assert_allclose(obj(queries.tolist()), expected, rtol=0, atol=tolerance)
        np.testing.assert_allclose([obj(x) for x in queries[::10]], expected[::10], rtol=0, atol=tolerance)


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["Clenshaw", "Direct"])
def test_the_interval_bounds_every_query(use_clenshaw):
    obj = fitted(math.sin, use_clenshaw=use_clenshaw)
    assert obj(-1.0) == pytest.approx(math.sin(-1.0), abs=1e-9)
    assert obj(1.0) == pytest.approx(math.sin(1.0), abs=1e-9)
    assert math.isnan(obj(math.nan)) and math.isnan(obj([math.nan])[0])
    cases = [
        (1.00001, "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]"),
        ([0.0, 3.0, -2.0], "x value 3.0000 is outside interpolation range [-1.0000, 1.0000]"),
        (np.array([-math.inf, 0.5]), "x value -inf is outside interpolation range [-1.0000, 1.0000]"),
    ]
    for query, text in cases:
        with pytest.raises(ValueError) as info:
            obj(query)
        assert str(info.value) == text


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["Clenshaw", "Direct"])
def test_a_failed_batch_returns_nothing(use_clenshaw):
    # The core keeps the values it wrote before the failing query; here they
    # go into an array of our own that is dropped, and the input is only read.
    obj = fitted(math.cos, use_clenshaw=use_clenshaw)
    queries = np.linspace(-1.0, 1.0, 100)
    queries[40] = 1.5
    before = queries.copy()
    for batch in (queries, queries.tolist(), tuple(queries)):
        with pytest.raises(ValueError, match=r"^x value 1\.5000 is outside"):
            obj(batch)
    assert np.array_equal(queries, before)
    queries[40] = 0.0
    np.testing.assert_allclose(obj(queries), np.cos(queries), atol=1e-8)


# ---------------------------------------------------------------------------
# fit_function


def test_fit_function_calls_once_per_node_in_node_order():
    calls = []

    def recorder(*args, **kwargs):
        calls.append((args, kwargs))
        return math.sin(*args)

    obj = CI()
    assert obj.fit_function(recorder) is None
    nodes = obj.get_nodes()
    assert [args for args, _ in calls] == [(x,) for x in nodes]
    assert all(type(args[0]) is float and kwargs == {} for args, kwargs in calls)
    assert repr(obj).endswith(", fitted)")
    assert obj(0.5) == pytest.approx(math.sin(0.5), abs=1e-9)
    with pytest.raises(ValueError) as info:
        obj(2.0)
    assert str(info.value) == "x value 2.0000 is outside interpolation range [-1.0000, 1.0000]"

    # The same values through fit give the same coefficients.
    other = CI()
    other.fit([math.sin(x) for x in nodes])
    assert other.get_coefficients() == obj.get_coefficients()


class Float:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


def test_fit_function_results_go_through_the_float_protocol():
    results = iter([1, True, np.float64(2.5), np.int8(-3), Float(0.25)])
    obj = CI(5)
    obj.fit_function(lambda x: next(results))
    reference = CI(5)
    reference.fit([1.0, 1.0, 2.5, -3.0, 0.25])
    assert obj.get_coefficients() == reference.get_coefficients()
    obj.fit_function(func=lambda x: 0.0)
    assert obj.get_coefficients() == [0.0] * 5


class Failure(Exception):
    pass


class RaisingFloat:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


def raise_(error):
    raise error


FAILURES = {
    "func raises": lambda err: (lambda x: raise_(err), err),
    "func raises TypeError": lambda err: (lambda x: raise_(TypeError("mine")), None),
    "result is a str": lambda err: (lambda x: "a", None),
    "result's __float__ raises": lambda err: (lambda x: RaisingFloat(err), err),
    "result's __float__ overflows": lambda err: (lambda x: 10**400, None),
    "not callable": lambda err: (5, None),
    "takes no argument": lambda err: (lambda: 1.0, None),
}
FAILURE_TEXTS = {
    "func raises TypeError": (TypeError, "mine"),
    "result is a str": (TypeError, "must be real number, not str"),
    "result's __float__ overflows": (OverflowError, "int too large to convert to float"),
    "not callable": (TypeError, "'int' object is not callable"),
}


@pytest.mark.parametrize("name", FAILURES)
def test_fit_function_failures_pass_unchanged_and_touch_nothing(name):
    err = Failure("boom")
    func, same = FAILURES[name](err)
    fresh = CI(4)
    earlier = fitted(math.exp, n=4)
    coefficients = earlier.get_coefficients()
    for obj in (fresh, earlier):
        with pytest.raises(Exception) as info:
            obj.fit_function(func)
        if same is not None:
            assert info.value is same
        elif name in FAILURE_TEXTS:
            error, text = FAILURE_TEXTS[name]
            assert type(info.value) is error and str(info.value) == text  # not wrapped
        else:
            assert type(info.value) is TypeError and not str(info.value).startswith("argument")
    assert repr(fresh).endswith("not fitted)")
    assert earlier.get_coefficients() == coefficients
    fresh.fit_function(math.exp)  # the exclusive use is released
    assert fresh.get_coefficients() == coefficients


def test_fit_function_stops_at_the_first_failure():
    seen = []

    def func(x):
        seen.append(x)
        if len(seen) == 3:
            raise Failure
        return 0.0

    with pytest.raises(Failure):
        CI(6).fit_function(func)
    assert len(seen) == 3


REENTRANT = {
    "call": (lambda i: i(0.0), "Already mutably borrowed"),
    "call with a list": (lambda i: i([0.0]), "Already mutably borrowed"),
    "get_nodes": (lambda i: i.get_nodes(), "Already mutably borrowed"),
    "get_coefficients": (lambda i: i.get_coefficients(), "Already mutably borrowed"),
    "repr": (lambda i: repr(i), "Already mutably borrowed"),
    "fit": (lambda i: i.fit([0.0] * 3), "Already borrowed"),
    "fit_function": (lambda i: i.fit_function(math.sin), "Already borrowed"),
    "set_method": (lambda i: i.set_method(False), "Already borrowed"),
}


@pytest.mark.parametrize("action, text", REENTRANT.values(), ids=REENTRANT.keys())
def test_fit_function_refuses_reentrant_use(action, text):
    obj = fitted(math.cos, n=3)
    coefficients = obj.get_coefficients()
    caught = []

    def passes(x):
        try:
            action(obj)
        except RuntimeError as error:
            caught.append(error)
            raise
        return 0.0

    with pytest.raises(RuntimeError) as info:
        obj.fit_function(passes)
    assert info.value is caught[0] and str(info.value) == text
    assert obj.get_coefficients() == coefficients and "method=Clenshaw" in repr(obj)

    def swallows(x):
        try:
            action(obj)
        except RuntimeError as error:
            caught.append(str(error))
        return 1.0

    obj.fit_function(swallows)
    assert caught[1:] == [text] * 3
    assert obj(0.5) == pytest.approx(1.0, abs=1e-15)


def test_fit_function_may_use_other_instances_and_threads_are_refused_at_once():
    other = fitted(math.sin)
    obj = CI()
    outcome = []

    def from_another_thread():
        try:
            outcome.append(obj(0.0))
        except RuntimeError as error:
            outcome.append(str(error))

    def func(x):
        if not outcome:
            worker = threading.Thread(target=from_another_thread)
            worker.start()
            worker.join()
        return other(x)

    obj.fit_function(func)
    assert outcome == ["Already mutably borrowed"]
    np.testing.assert_allclose(obj.get_coefficients(), other.get_coefficients(), rtol=0, atol=1e-15)


# ---------------------------------------------------------------------------
# Docstrings and members


@pytest.mark.parametrize(
    "member, signature, doc",
    [
        (CI, "(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)", ""),
        (CI.get_nodes, "($self)", None),
        (CI.fit, "($self, y)", None),
        (CI.fit_function, "($self, func)", None),
        (CI.get_coefficients, "($self)", None),
        (CI.set_method, "($self, use_clenshaw)", None),
    ],
    ids=["class", "get_nodes", "fit", "fit_function", "get_coefficients", "set_method"],
)
def test_docstrings(member, signature, doc):
    assert member.__text_signature__ == signature
    assert member.__doc__ == doc


def test_signature_and_members_in_table_order():
    parameters = inspect.signature(CI).parameters
    assert {name: p.default for name, p in parameters.items()} == {
        "n_points": 10,
        "x_min": Ellipsis,  # shown as "..."; the default is -1.0
        "x_max": 1.0,
        "use_clenshaw": True,
    }
    assert [name for name in vars(CI) if not name.startswith("__")] == [
        "get_nodes",
        "fit",
        "fit_function",
        "get_coefficients",
        "set_method",
        "derivative",
        "integrate",
    ]
