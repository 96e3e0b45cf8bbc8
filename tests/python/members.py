"""Every member of every class with every kind of argument, failing calls
included, for the checks that drive the whole surface of the module: the
allocation-failure sweep and the leak tests. Plain Python (no pytest), so
that a subprocess interpreter can import it too.

A Call names a member and its arguments and is bound to an instance that
is fitted (with the class's data) or new; a construction is (label, fn)
with fn() one call of the constructor.
"""

import functools
import math

import numpy as np

import ondrivo

PROBES = [-0.75, -0.5, 0.0, 0.3, 0.5, 1.0, 1.7]


class Spec:
    def __init__(self, name, data, ctor=(), bad_ctor=(), bad_fit=None, readers=(), extras=(), ctor_keywords=None,
                 bad_ctor_keywords=(), properties=(), label=None):
        self.name = name
        self.label = label or name  # names the spec where a class has several
        self.cls = getattr(ondrivo, name)
        self.data = data  # the fit's arguments, as lists
        self.ctor = ctor  # constructor arguments that work
        self.ctor_keywords = ctor_keywords or {}  # and keyword arguments that work
        self.bad_ctor = bad_ctor  # constructor arguments refused, each a tuple
        self.bad_ctor_keywords = bad_ctor_keywords  # keyword arguments refused, each a dict
        self.bad_fit = bad_fit  # fit arguments that the core refuses
        self.readers = readers  # methods without arguments that read the instance
        self.properties = properties  # read-only properties
        self.extras = extras  # Calls of the class's other members

    def new(self):
        return self.cls(*self.ctor, **self.ctor_keywords)

    def fitted(self):
        obj = self.new()
        obj.fit(*self.data)
        return obj


class Call:
    """One call of a member: `member` is a method name, None for __call__,
    "repr", or "property" with the property's name as the one argument;
    `args` may hold Fresh values, made anew for every call."""

    def __init__(self, label, fitted, member, *args, **kwargs):
        self.label = label
        self.fitted = fitted
        self.member = member
        self.args = args
        self.kwargs = kwargs

    def bind(self, obj):
        """The call as a callable without arguments and without Python code
        of its own, so that nothing but the member runs when it is called."""
        args = [a.make() if isinstance(a, Fresh) else a for a in self.args]
        if self.member is None:
            return functools.partial(obj, *args, **self.kwargs)
        if self.member == "repr":
            return functools.partial(repr, obj)
        if self.member == "property":
            return functools.partial(getattr, obj, *args)
        return functools.partial(getattr(obj, self.member), *args, **self.kwargs)


class Fresh:
    """An argument made anew for each call (a generator runs only once)."""

    def __init__(self, make):
        self.make = make


def _gen(values):
    return Fresh(lambda: (v for v in values))


X5 = [0.0, 0.5, 1.0, 1.5, 2.0]
Y5 = [1.0, -1.0, 2.0, 0.5, 3.0]
CHEB_Y = [float(i % 3) for i in range(8)]
Y5_PERIODIC = [1.0, -1.0, 2.0, 0.5, 1.0]
UNSORTED = ([0.0, 2.0, 1.0], [1.0, 2.0, 3.0])

SPECS = [
    Spec(
        "LinearInterpolator",
        (X5, Y5),
        bad_fit=([0.0, 0.0], [1.0, 2.0]),
        extras=(
            Call("update_y", True, "update_y", [2.0, 0.0, 1.0, 1.0, 0.5]),
            Call("update_y wrong length", True, "update_y", [1.0]),
            Call("add_point", True, "add_point", 0.25, 4.0),
            Call("add_point existing", True, "add_point", 0.5, 1.0),
            Call("add_point unfitted", False, "add_point", 0.5, 1.0),
            Call("add_point str", True, "add_point", "a", 1.0),
        ),
    ),
    Spec(
        "LagrangeInterpolator",
        (X5, Y5),
        bad_fit=([0.0, 1.0], [1.0]),
        extras=(
            Call("update_y", True, "update_y", (2.0, 0.0, 1.0, 1.0, 0.5)),
            Call("update_y wrong length", True, "update_y", [1.0]),
            Call("add_point", True, "add_point", 0.25, 4.0),
            Call("add_point existing", True, "add_point", 0.5, 1.0),
            Call("add_point unfitted", False, "add_point", 0.5, 1.0),
        ),
    ),
    Spec("NewtonInterpolator", (X5, Y5), bad_fit=([], []), readers=("get_coefficients",)),
    Spec("QuadraticInterpolator", (X5, Y5), bad_fit=([0.0, 2.0, 1.0], [1.0, 2.0, 3.0])),
    Spec(
        "CubicSplineInterpolator",
        (X5, Y5),
        bad_fit=([0.0], [1.0]),
        readers=("num_segments",),
        properties=("bc_type",),
        bad_ctor_keywords=(
            {"bc_type": "periodic-ish"},
            {"bc_type": 3},
            {"bc_type": ("natural", "periodic")},
            {"bc_type": ("natural", (3, 0.0))},
            {"bc_type": ("natural", (1, "a"))},
            {"bc_type": ["clamped"]},
        ),
    ),
    Spec(
        "CubicSplineInterpolator",
        (X5, Y5_PERIODIC),
        label="CubicSplineInterpolator periodic",
        ctor_keywords={"bc_type": "periodic"},
        bad_fit=(X5, Y5),
        readers=("num_segments",),
        properties=("bc_type",),
    ),
    Spec(
        "CubicSplineInterpolator",
        (X5, Y5),
        label="CubicSplineInterpolator pair",
        ctor_keywords={"bc_type": ("not-a-knot", [1, 0.25])},
        bad_fit=UNSORTED,
        readers=("num_segments",),
        properties=("bc_type",),
    ),
    Spec(
        "HermiteInterpolator",
        (X5[:3], Y5[:3], [0.5, 0.0, -1.0]),
        bad_fit=([0.0, 1.0], [1.0, 2.0], [0.0]),
        readers=("get_coefficients",),
    ),
    Spec(
        "LeastSquaresInterpolator",
        (X5, Y5),
        ctor=(2,),
        bad_ctor=((-1,), ("a",)),
        bad_fit=([0.0, 1.0], [1.0, 2.0]),
        readers=("get_coefficients", "get_degree", "r_squared"),
    ),
    Spec(
        "RBFInterpolator",
        (X5, Y5),
        ctor=("multiquadric", 1.5),
        bad_ctor=(("cubic",), ("gaussian", 0.0), (3,)),
        bad_fit=([0.0, 0.0], [1.0, 2.0]),
        readers=("get_weights",),
    ),
    Spec(
        "ChebyshevInterpolator",
        (CHEB_Y,),
        ctor=(8, -1.0, 2.0, True),
        bad_ctor=((0,), (4, 1.0, 1.0), (4, 0.0, 1.0, 1)),
        bad_fit=([1.0, 2.0],),
        readers=("get_nodes", "get_coefficients"),
        extras=(
            Call("set_method", True, "set_method", False),
            Call("set_method int", True, "set_method", 1),
            Call("fit_function", False, "fit_function", math.sin),
            Call("fit_function refit", True, "fit_function", float),
            Call("fit_function refused value", True, "fit_function", str),
            Call("fit_function not callable", True, "fit_function", 5),
            Call("call outside", True, None, [0.5, 3.0]),
            Call("derivative outside", True, "derivative", 3.0),
            Call("derivative float64 outside", True, "derivative", np.array([0.5, 3.0])),
            Call("integrate outside", True, "integrate", 0.5, 3.0),
        ),
    ),
    Spec("PchipInterpolator", (X5, Y5), bad_fit=UNSORTED, readers=("num_segments",)),
    Spec(
        "AkimaInterpolator",
        (X5, Y5),
        ctor=("makima",),
        bad_ctor=(("spline",), (3,)),
        bad_fit=([0.0], [1.0]),
        readers=("num_segments",),
        properties=("method",),
    ),
    Spec("SteffenInterpolator", (X5, Y5), bad_fit=UNSORTED, readers=("num_segments",)),
    Spec(
        "StepInterpolator",
        ([1.5, 0.0, 2.0, 0.5, 1.0], Y5),
        ctor=("nearest",),
        bad_ctor=(("linear",), (None,)),
        bad_fit=([0.0, 0.0], [1.0, 2.0]),
        properties=("kind",),
    ),
]


def calls(spec):
    """Every member of the class with every argument kind, failing calls included."""
    data = spec.data
    q = [0.3, 1.0, -0.5, 0.75]
    yield Call("fit list", False, "fit", *data)
    yield Call("refit list", True, "fit", *data)
    yield Call("fit tuple", True, "fit", *(tuple(d) for d in data))
    yield Call("fit float64", False, "fit", *(np.array(d) for d in data))
    yield Call("fit float32", True, "fit", *(np.array(d, dtype=np.float32) for d in data))
    yield Call("fit refused", True, "fit", *spec.bad_fit)
    yield Call("fit int", True, "fit", *((5,) * len(data)))
    yield Call("fit str item", True, "fit", *(([0.0, "a"],) * len(data)))
    yield Call("fit generator", True, "fit", *(_gen(d) for d in data))
    yield Call("fit missing", True, "fit")
    yield Call("fit keyword", True, "fit", *data, z=1)
    yield Call("call float", True, None, 0.3)
    yield Call("call int", True, None, 1)
    yield Call("call bool", True, None, True)
    yield Call("call numpy scalar", True, None, np.float64(0.3))
    yield Call("call list", True, None, q)
    yield Call("call tuple", True, None, tuple(q))
    yield Call("call range", True, None, range(2))
    yield Call("call float64", True, None, np.array(q))
    yield Call("call float64 large", True, None, np.linspace(-0.5, 1.0, 300))
    yield Call("call float32", True, None, np.array(q, dtype=np.float32))
    yield Call("call int64", True, None, np.array([0, 1]))
    yield Call("call 2d", True, None, np.array([q, q]))
    yield Call("call not contiguous", True, None, np.arange(4.0)[::2])
    yield Call("call str", True, None, "0.5")
    yield Call("call generator", True, None, _gen(q))
    yield Call("call list with str", True, None, [0.5, "a"])
    yield Call("call unfitted", False, None, q)
    yield Call("call unfitted scalar", False, None, 0.3)
    yield Call("call unfitted float64", False, None, np.array(q))
    yield Call("derivative float", True, "derivative", 0.3)
    yield Call("derivative order 0", True, "derivative", 0.3, 0)
    yield Call("derivative order 2 keyword", True, "derivative", x=0.3, order=2)
    yield Call("derivative order numpy int", True, "derivative", q, np.int64(3))
    yield Call("derivative high order", True, "derivative", q, 40)
    yield Call("derivative negative order", True, "derivative", 0.3, -1)
    yield Call("derivative float order", True, "derivative", 0.3, 1.0)
    yield Call("derivative list", True, "derivative", q)
    yield Call("derivative tuple", True, "derivative", tuple(q), 2)
    yield Call("derivative float64", True, "derivative", np.array(q))
    yield Call("derivative float64 large", True, "derivative", np.linspace(-0.5, 1.0, 300), 1)
    yield Call("derivative float32", True, "derivative", np.array(q, dtype=np.float32))
    yield Call("derivative str", True, "derivative", "0.5")
    yield Call("derivative generator", True, "derivative", _gen(q))
    yield Call("derivative missing", True, "derivative")
    yield Call("derivative unfitted", False, "derivative", q)
    yield Call("derivative unfitted scalar", False, "derivative", 0.3)
    yield Call("integrate", True, "integrate", -0.5, 1.0)
    yield Call("integrate reversed", True, "integrate", 1.0, -0.5)
    yield Call("integrate ints", True, "integrate", 0, 1)
    yield Call("integrate str", True, "integrate", "a", 1.0)
    yield Call("integrate missing", True, "integrate", 0.5)
    yield Call("integrate unfitted", False, "integrate", -0.5, 1.0)
    yield Call("repr", True, "repr")
    yield Call("repr unfitted", False, "repr")
    for name in spec.readers:
        yield Call(name, True, name)
        yield Call(name + " unfitted", False, name)
        yield Call(name + " with argument", True, name, 1)
    for name in spec.properties:
        yield Call(name, True, "property", name)
        yield Call(name + " unfitted", False, "property", name)
    yield from spec.extras


def constructions(spec):
    """The constructor with good and refused arguments, as (label, callable)."""
    yield "new", functools.partial(spec.cls, *spec.ctor, **spec.ctor_keywords)
    yield "new keywords", functools.partial(spec.cls, *spec.ctor, nonsense=1)
    yield "new too many", functools.partial(spec.cls, *([1] * 6))
    for args in spec.bad_ctor:
        yield "new " + repr(args), functools.partial(spec.cls, *args)
    for keywords in spec.bad_ctor_keywords:
        yield "new " + repr(keywords), functools.partial(spec.cls, **keywords)


def outcome(fn):
    """What a call gives, comparable across calls: ('ok', value) with floats
    as their hex text (so that NaN equals NaN), or ('raise', type, text)."""
    try:
        value = fn()
    except Exception as e:  # noqa: BLE001: every exception is an outcome
        return ("raise", type(e).__name__, str(e))
    if isinstance(value, np.ndarray):
        return ("ok", "ndarray", [float(v).hex() for v in value])
    if isinstance(value, list):
        return ("ok", "list", [float(v).hex() if isinstance(v, float) else v for v in value])
    if isinstance(value, float):
        return ("ok", "float", value.hex())
    return ("ok", type(value).__name__, value if value is None or isinstance(value, (int, str)) else repr(value))


def state(spec, obj):
    """Everything the instance gives without changing it."""
    answers = [outcome(lambda: repr(obj)), outcome(lambda: obj(PROBES)), outcome(lambda: obj(0.3))]
    answers += [outcome(lambda: obj.derivative(PROBES)), outcome(lambda: obj.integrate(-0.5, 1.0))]
    answers += [outcome(getattr(obj, name)) for name in spec.readers]
    answers += [outcome(lambda name=name: getattr(obj, name)) for name in spec.properties]
    return answers
