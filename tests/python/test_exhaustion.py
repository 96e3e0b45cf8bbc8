"""Exhaustion: sizes that no memory holds. With the address space capped
(setrlimit in a fresh interpreter), a Chebyshev node array, a least-squares
normal matrix and a Hermite table that do not fit raise MemoryError, and the
instance keeps its earlier state; a count beyond what any array can hold is
refused the same way without the cap. (The RBF kernel matrix has its own
test in test_rbf_interpolator.py.)"""

import pytest

from conftest import sanitized

pytestmark = pytest.mark.skipif(sanitized(), reason="the sanitizer reserves the address space it needs at start")

# Each case: code that makes `obj` (fitted where that matters) and the
# arguments, the headroom above the memory in use, and the statement that
# must raise MemoryError.
CASES = {
    "n_points": (
        "obj = ondrivo.ChebyshevInterpolator(4)\nobj.fit([1.0, 2.0, 3.0, 4.0])",
        1 << 29,
        "ondrivo.ChebyshevInterpolator(n_points=10**9)",  # 8 GB of nodes
    ),
    "n_points beyond any array": (
        "obj = ondrivo.ChebyshevInterpolator(4)\nobj.fit([1.0, 2.0, 3.0, 4.0])",
        1 << 29,
        "ondrivo.ChebyshevInterpolator(n_points=2**62)",
    ),
    "degree": (
        "obj = ondrivo.LeastSquaresInterpolator(3_000)\nx = np.linspace(0.0, 1.0, 3_001)",
        1 << 25,
        "obj.fit(x, x)",  # a normal matrix of 72 MB
    ),
    "hermite table": (
        "obj = ondrivo.HermiteInterpolator()\nobj.fit([0.0, 1.0], [1.0, 2.0], [0.0, 1.0])\n"
        "n = 5_000_000\nx = np.arange(float(n))\ny = np.ones(n)",
        4 * 8 * 5_000_000,  # the three arrays' copies fit, the doubled table does not
        "obj.fit(x, y, y)",
    ),
}

TEMPLATE = """
import resource
import numpy as np
import ondrivo

{setup}

def state():
    answers = [repr(obj)]
    for q in (0.5, [0.25, 0.75]):
        try:
            answers.append(obj(q))
        except ValueError as e:
            answers.append(str(e))
    return answers

before = state()
with open("/proc/self/status") as status:
    used = next(int(l.split()[1]) for l in status if l.startswith("VmSize")) * 1024
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
limit = used + {headroom}
if hard != resource.RLIM_INFINITY:
    limit = min(limit, hard)
resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
try:
    {statement}
    outcome = "no error"
except MemoryError:
    outcome = "MemoryError"
finally:
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
print(outcome, state() == before)
"""


@pytest.mark.parametrize("case", CASES)
def test_sizes_beyond_memory_raise_memory_error(run_python, address_space_cap, case):
    setup, headroom, statement = CASES[case]
    out = run_python(TEMPLATE.format(setup=setup, headroom=headroom, statement=statement))
    assert out == "MemoryError True"
