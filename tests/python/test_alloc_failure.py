"""Allocation failure: every member of every class, with every kind of
argument, run with its k-th allocation failing for every k. The failing
malloc (tests/alloc_failure.c) is preloaded into a fresh interpreter whose
own allocator is plain malloc, so that the module's arrays and the
interpreter's objects fail alike. Each call raises MemoryError or ends as it
would anyway, nothing aborts, and the instance keeps its state."""

import os
import pathlib
import subprocess
import sys

import pytest

import ondrivo
from conftest import HERE, build_preload, sanitized
from members import SPECS

pytestmark = pytest.mark.skipif(sanitized(), reason="the sanitizer's allocator cannot be replaced")


def run_preloaded(library, *args, timeout=600):
    env = dict(os.environ)
    env["LD_PRELOAD"] = str(library)
    env["PYTHONMALLOC"] = "malloc"
    module_dir = str(pathlib.Path(ondrivo.__file__).parent)
    env["PYTHONPATH"] = os.pathsep.join([module_dir, str(HERE)])
    return subprocess.run([sys.executable, *args], env=env, capture_output=True, text=True, timeout=timeout)


@pytest.fixture(scope="session")
def failing_malloc(tmp_path_factory):
    return build_preload(tmp_path_factory.mktemp("preload"))


@pytest.mark.parametrize("name", [spec.label for spec in SPECS])
def test_every_call_fails_cleanly_at_every_allocation(failing_malloc, name):
    done = run_preloaded(failing_malloc, str(HERE / "faults" / "sweep.py"), name, str(failing_malloc))
    assert done.returncode == 0, done.stdout + done.stderr[-3000:]


def test_numpy_load_failing_is_not_remembered(failing_malloc):
    """The first array argument loads NumPy's table; when that runs out of
    memory, a later call loads it again instead of treating every array as
    a sequence from then on."""
    code = """
import ctypes, sys
import numpy as np
import ondrivo
lib = ctypes.PyDLL(sys.argv[2])
lib.alloc_fail_call.argtypes = [ctypes.c_long, ctypes.py_object, ctypes.py_object]
interp = ondrivo.LinearInterpolator()
interp.fit([0.0, 1.0], [0.0, 2.0])
q = np.array([0.25, 0.5])
try:
    injected = lib.alloc_fail_call(int(sys.argv[1]), lambda: interp(q), [])
except MemoryError:
    injected = 1
result = interp(q)
assert type(result) is np.ndarray and list(result) == [0.5, 1.0], repr(result)
print(injected)
"""
    for k in range(2000):
        done = run_preloaded(failing_malloc, "-c", code, str(k), str(failing_malloc), timeout=120)
        assert done.returncode == 0, f"allocation {k}: " + done.stderr[-3000:]
        if done.stdout.strip() == "0":
            break
    else:
        pytest.fail("the first array call never ran without an injected failure")
