import functools
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import sysconfig
import textwrap

import pytest

import ondrivo

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent


def sanitized():
    """True when the module under test is built with AddressSanitizer (its
    runtime preloaded), where replacing malloc, capping the address space
    and measuring the heap mean nothing."""
    return "libasan" in os.environ.get("LD_PRELOAD", "")


def build_preload(directory):
    """Compiles the failing malloc with the interpreter hook into a shared
    library to preload into a subprocess interpreter; returns its path. The
    compiler is $CC where set (a cross compiler, for an emulated interpreter),
    else the system's cc."""
    compiler = shlex.split(os.environ["CC"]) if os.environ.get("CC") else [shutil.which("cc") or shutil.which("gcc")]
    assert compiler[0], "a C compiler is needed to build the failing malloc"
    library = pathlib.Path(directory) / "libfailing_malloc.so"
    subprocess.run(
        [*compiler, "-shared", "-fPIC", "-O1", "-I", str(REPO), "-I", sysconfig.get_paths()["include"],
         str(REPO / "tests" / "alloc_failure.c"), str(HERE / "faults" / "inject.c"), "-o", str(library)],
        check=True,
    )
    return library


PROBE_CAP = """
import mmap, resource
with open("/proc/self/status") as status:
    used = next(int(l.split()[1]) for l in status if l.startswith("VmSize")) * 1024
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
limit = used + (1 << 26)
if hard != resource.RLIM_INFINITY:
    limit = min(limit, hard)
resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
try:
    mmap.mmap(-1, 1 << 30)
    print("mapped")
except (OSError, MemoryError):
    print("refused")
"""


@functools.cache
def address_space_cap_enforced():
    """Whether this system enforces a cap on the address space: in a fresh
    interpreter, a mapping of 1 GiB beyond a cap of 64 MiB above what is
    mapped must be refused. User-mode emulators (qemu-user) accept the cap
    without enforcing it."""
    done = subprocess.run([sys.executable, "-c", PROBE_CAP], capture_output=True, text=True, timeout=120)
    return done.returncode == 0 and done.stdout.strip() == "refused"


@pytest.fixture
def address_space_cap():
    """Skips a test that caps the address space where the cap would not hold."""
    if not address_space_cap_enforced():
        pytest.skip("this system accepts a cap on the address space without enforcing it (an emulator?)")


X = [0.0, 1.0, 2.0]
Y = [0.0, 1.0, 4.0]


@pytest.fixture
def fresh():
    return ondrivo.LinearInterpolator()


@pytest.fixture
def interp():
    """Fitted on x [0, 1, 2], y [0, 1, 4]."""
    obj = ondrivo.LinearInterpolator()
    obj.fit(X, Y)
    return obj


@pytest.fixture
def run_python():
    """Runs code in a fresh interpreter of the same environment; returns stdout."""

    def run(code, *args, timeout=120):
        done = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code), *args],
            capture_output=True,
            text=True,
            timeout=timeout,
        )
        assert done.returncode == 0, done.stderr
        return done.stdout.strip()

    return run


NOT_FITTED_XY = "Interpolator not fitted. Call fit(x, y) first."


class ClassCase:
    """How the frame-level tests make, fit and query one class."""

    def __init__(self, name, fit, not_fitted=NOT_FITTED_XY, query=0.5, parameters=0, fit_params=("x", "y")):
        self.name = name
        self.fit_params = fit_params
        self.fit = fit  # fits a new instance with a small data set
        self.not_fitted = not_fitted
        self.query = query  # a point inside the fitted domain
        self.parameters = parameters  # how many the constructor takes

    @property
    def cls(self):
        return getattr(ondrivo, self.name)

    def fitted(self):
        obj = self.cls()
        self.fit(obj)
        return obj


# Every class of the module, in registration order.
CLASS_CASES = [
    ClassCase("LinearInterpolator", lambda o: o.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])),
    ClassCase("LagrangeInterpolator", lambda o: o.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])),
    ClassCase("NewtonInterpolator", lambda o: o.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])),
    ClassCase("QuadraticInterpolator", lambda o: o.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])),
    ClassCase("CubicSplineInterpolator", lambda o: o.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0])),
    ClassCase(
        "HermiteInterpolator",
        lambda o: o.fit([0.0, 1.0], [1.0, 2.0], [0.0, 1.0]),
        not_fitted="Interpolator not fitted. Call fit(x, y, dy) first.",
        fit_params=("x", "y", "dy"),
    ),
    ClassCase("LeastSquaresInterpolator", lambda o: o.fit([0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 5.0, 7.0]), parameters=1),
    ClassCase("RBFInterpolator", lambda o: o.fit([0.0, 1.0, 2.0], [1.0, 2.0, 0.0]), parameters=2),
    ClassCase(
        "ChebyshevInterpolator",
        lambda o: o.fit([float(i) for i in range(10)]),
        not_fitted="Interpolator not fitted. Call fit(y) first.",
        parameters=4,
        fit_params=("y",),
    ),
    ClassCase("PchipInterpolator", lambda o: o.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0])),
    ClassCase("AkimaInterpolator", lambda o: o.fit([0.0, 1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 0.0, 1.0, 3.0]), parameters=1),
    ClassCase("SteffenInterpolator", lambda o: o.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0])),
    ClassCase("StepInterpolator", lambda o: o.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0]), parameters=1),
]


def class_params(cases=None):
    """pytest parameters over the classes, named by class."""
    cases = CLASS_CASES if cases is None else cases
    return pytest.mark.parametrize("case", cases, ids=[case.name for case in cases])
