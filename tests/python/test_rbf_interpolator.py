"""RBFInterpolator's own behaviour: the kernel name and ε with their
conversions and the order of their checks, the fit against the kernel system
solved by NumPy for every kernel, the core's messages as ValueError, a kernel
matrix too large for memory, the repr and the docstrings."""

import inspect

import numpy as np
import pytest

import ondrivo
from conftest import sanitized

RBF = ondrivo.RBFInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]


def unknown(name):
    return (
        f"Unknown kernel type '{name}'. Available: gaussian, multiquadric, inverse_multiquadric, "
        "thin_plate_spline, linear"
    )


class Text(str):
    pass


@pytest.fixture
def fitted():
    obj = RBF()
    obj.fit([0.0, 1.0, 2.0], [1.0, 2.0, 0.0])
    return obj


def test_the_defaults():
    assert repr(RBF()) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, not fitted)"


@pytest.mark.parametrize(
    "given, canonical",
    [
        ("GAUSSIAN", "gaussian"),
        (" Gaussian ", "gaussian"),
        (" Thin Plate Spline ", "thin_plate_spline"),
        ("thin_plate_spline", "thin_plate_spline"),
        ("Inverse Multiquadric", "inverse_multiquadric"),
        ("\tINVERSE_MULTIQUADRIC\n", "inverse_multiquadric"),
        ("MultiQuadric", "multiquadric"),
        ("\u00a0linear\u2003\u3000", "linear"),  # Unicode white space
        (Text("Linear"), "linear"),
    ],
)
def test_the_repr_shows_the_canonical_kernel_name(given, canonical):
    for obj in (RBF(given), RBF(kernel=given)):
        assert repr(obj) == f"RBFInterpolator(kernel='{canonical}', epsilon=1.00, not fitted)"


@pytest.mark.parametrize(
    "given, shown",
    [("cubic", "cubic"), ("Cubic", "cubic"), ("thin-plate-spline", "thin-plate-spline"),
     (" Thin  Plate Spline ", "thin  plate spline"), ("", ""), ("   ", ""), ("GAUSS\u0130AN", "gaussi\u0307an")],
)
def test_an_unknown_kernel_name_is_refused_before_epsilon(given, shown):
    for epsilon in (1.0, 0.0, -1.0):
        with pytest.raises(ValueError) as info:
            RBF(given, epsilon)
        assert str(info.value) == unknown(shown)


@pytest.mark.parametrize("epsilon", [0.0, -0.0, -1.0, -float("inf")])
@pytest.mark.parametrize("kernel", KERNELS)
def test_epsilon_must_be_positive_for_every_kernel(kernel, epsilon):
    with pytest.raises(ValueError) as info:
        RBF(kernel, epsilon=epsilon)
    assert str(info.value) == "epsilon must be positive"


@pytest.mark.parametrize(
    "epsilon, shown",
    [(2, "2.00"), (True, "1.00"), (np.float32(0.5), "0.50"), (0.005, "0.01"), (1e-3, "0.00"), (2.675, "2.67"),
     (1e6, "1000000.00"), (float("nan"), "NaN"), (float("inf"), "inf")],
)
def test_epsilon_takes_the_float_protocol_and_shows_two_decimals(epsilon, shown):
    assert repr(RBF(epsilon=epsilon)) == f"RBFInterpolator(kernel='gaussian', epsilon={shown}, not fitted)"


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((3,), {}, "argument 'kernel': 'int' object cannot be cast as 'str'"),
        ((b"gaussian",), {}, "argument 'kernel': 'bytes' object cannot be cast as 'str'"),
        ((None,), {}, "argument 'kernel': 'NoneType' object cannot be cast as 'str'"),
        # Both are converted before the name is looked at.
        (("cubic", "x"), {}, "argument 'epsilon': must be real number, not str"),
        ((), {"epsilon": None}, "argument 'epsilon': must be real number, not NoneType"),
        (("gaussian", 1.0, 2), {}, "RBFInterpolator.__new__() takes from 0 to 2 positional arguments but 3 were given"),
        ((), {"eps": 1.0}, "RBFInterpolator.__new__() got an unexpected keyword argument 'eps'"),
        (("linear",), {"kernel": "linear"}, "RBFInterpolator.__new__() got multiple values for argument 'kernel'"),
    ],
)
def test_binding_and_conversion_failures(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        RBF(*args, **kwargs)
    assert type(info.value) is TypeError and str(info.value) == message


def test_a_kernel_text_without_utf8_form_fails_with_its_own_error():
    with pytest.raises(UnicodeEncodeError):
        RBF("\ud800")


@pytest.mark.parametrize(
    "call", [lambda o: o.get_weights(), lambda o: o(0.5), lambda o: o(np.arange(5.0))], ids=["weights", "call", "array"]
)
def test_an_unfitted_instance_refuses_weights_and_values(call):
    obj = RBF("linear")
    with pytest.raises(ValueError) as info:
        call(obj)
    assert str(info.value) == NOT_FITTED


def test_a_fit_gives_weights_and_the_repr_counts_the_centres(fitted):
    weights = fitted.get_weights()
    assert len(weights) == 3 and all(type(w) is float for w in weights)
    assert repr(fitted) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, fitted with 3 points)"
    weights[0] = 99.0
    assert fitted.get_weights() != weights  # a new list each time


CORE_FAILURES = [
    ("gaussian", 1.0, [0.0, 1.0, 2.0], [1.0, 2.0], "x and y must have the same length (3 vs 2)"),
    ("gaussian", 1.0, [], [], "x and y cannot be empty"),
    ("gaussian", 1.0, [1.0, 2.0, 1.0], [0.0, 0.0, 0.0], "x values must be distinct"),
    ("multiquadric", 1.0, [0.0, -0.0], [1.0, 2.0], "x values must be distinct"),
    ("gaussian", 1.0, [0.0, float("nan"), 2.0], [1.0, 2.0, 0.0], "x values must not be NaN"),
    ("linear", 1.0, [float("nan"), 1.0, 1.0], [1.0, 2.0, 0.0], "x values must not be NaN"),
    ("linear", 1.0, [3.0], [1.0], "Singular matrix near pivot 0"),
    ("thin_plate_spline", 1.0, [3.0], [1.0], "Singular matrix near pivot 0"),
    ("thin_plate_spline", 1.0, [0.0, 1.0], [1.0, 2.0], "Singular matrix near pivot 0"),
    ("gaussian", 1e-9, [0.0, 1.0, 2.0], [1.0, 2.0, 0.0], "Singular matrix near pivot 1"),
]


@pytest.mark.parametrize("kernel, epsilon, x, y, message", CORE_FAILURES)
def test_core_failures_are_value_errors_and_change_nothing(kernel, epsilon, x, y, message):
    obj = RBF(kernel, epsilon)
    for state in ("unfitted", "fitted"):
        head = f"RBFInterpolator(kernel='{kernel}', epsilon={epsilon:.2f}, "
        text = head + ("not fitted)" if state == "unfitted" else "fitted with 4 points)")
        values = obj([0.5, 1.5]) if state == "fitted" else None
        with pytest.raises(ValueError) as info:
            obj.fit(x, y)
        assert type(info.value) is ValueError and str(info.value) == message
        assert repr(obj) == text
        if state == "fitted":
            assert obj([0.5, 1.5]) == values
        obj.fit([0.0, 1.0 / epsilon, 2.5 / epsilon, 4.0 / epsilon], [1.0, 2.0, 0.0, 1.0])


def phi(kernel, epsilon, d):
    r = np.abs(d)
    if kernel == "gaussian":
        return np.exp(-((epsilon * epsilon * r) * r))
    if kernel == "multiquadric":
        return np.sqrt((epsilon * r) ** 2 + 1.0)
    if kernel == "inverse_multiquadric":
        return 1.0 / np.sqrt((epsilon * r) ** 2 + 1.0)
    if kernel == "thin_plate_spline":
        with np.errstate(divide="ignore", invalid="ignore"):
            return np.where(r == 0.0, 0.0, r * r * np.log(r))
    return r


@pytest.mark.parametrize("kernel", KERNELS)
def test_agrees_with_the_kernel_system_solved_by_numpy(kernel):
    rng = np.random.default_rng(len(kernel))
    x = rng.permutation(np.cumsum(rng.uniform(0.4, 1.2, 15)))  # unsorted, unequally spaced
    y = np.sin(x) + rng.normal(scale=0.1, size=15)
    epsilon = 0.8
    obj = RBF(kernel, epsilon)
    obj.fit(x, y)

    # The weights follow the caller's order of the centres.
    expected = np.linalg.solve(phi(kernel, epsilon, x[:, None] - x[None, :]), y)
    np.testing.assert_allclose(obj.get_weights(), expected, rtol=1e-7, atol=1e-9 * np.abs(expected).max())
    q = np.concatenate((rng.uniform(x.min() - 3.0, x.max() + 3.0, 41), x))
    values = phi(kernel, epsilon, q[:, None] - x[None, :]) @ expected
    np.testing.assert_allclose(obj(q), values, rtol=1e-7, atol=1e-9)
    np.testing.assert_allclose(obj(q[-15:]), y, rtol=0, atol=1e-8)  # through its data
    assert obj(q).tolist() == [obj(v) for v in q.tolist()] == obj(q.tolist())


def test_equally_spaced_gaussian_batches_agree_with_numpy():
    x = np.linspace(0.0, 10.0, 41)
    y = np.cos(x)
    obj = RBF("gaussian", 2.0)
    obj.fit(x, y)
    w = np.linalg.solve(phi("gaussian", 2.0, x[:, None] - x[None, :]), y)
    q = np.random.default_rng(1).uniform(-2.0, 12.0, 1000)
    expected = phi("gaussian", 2.0, q[:, None] - x[None, :]) @ w
    np.testing.assert_allclose(obj(q), expected, rtol=1e-9, atol=1e-11)
    np.testing.assert_allclose([obj(v) for v in q[:50]], expected[:50], rtol=1e-9, atol=1e-11)


@pytest.mark.skipif(sanitized(), reason="the sanitizer reserves the address space it needs at start")
@pytest.mark.parametrize("kernel", ["gaussian", "thin_plate_spline"])
def test_a_kernel_matrix_beyond_memory_is_a_memory_error(run_python, address_space_cap, kernel):
    out = run_python(
        """
        import resource, sys
        import ondrivo

        obj = ondrivo.RBFInterpolator(sys.argv[1])
        obj.fit([0.0, 2.0, 5.0], [1.0, 2.0, 0.0])
        before = (repr(obj), obj.get_weights())
        x = [float(i) for i in range(40_000)]  # a kernel matrix of 12.8 GB
        with open("/proc/self/status") as status:
            used = next(int(l.split()[1]) for l in status if l.startswith("VmSize")) * 1024
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        limit = used + (1 << 30)
        if hard != resource.RLIM_INFINITY:
            limit = min(limit, hard)
        resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
        try:
            obj.fit(x, x)
        except MemoryError:
            outcome = "MemoryError"
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        print(outcome, (repr(obj), obj.get_weights()) == before)
        """,
        kernel,
    )
    assert out == "MemoryError True"


def test_docstrings_and_signature():
    assert RBF.__text_signature__ == '(kernel="gaussian", epsilon=1.0)'
    assert RBF.__doc__ == "A thin Python layer around the shared RBF core implementation."
    parameters = inspect.signature(RBF).parameters
    assert [(p.name, p.default) for p in parameters.values()] == [("kernel", "gaussian"), ("epsilon", 1.0)]
    assert RBF.fit.__text_signature__ == "($self, x, y)" and RBF.fit.__doc__ is None
    assert RBF.get_weights.__text_signature__ == "($self)" and RBF.get_weights.__doc__ is None
    assert sorted(name for name in vars(RBF) if not name.startswith("__")) == ["derivative", "fit", "get_weights", "integrate"]
