"""The module object, its class objects, and how and when it loads NumPy."""

import copy
import importlib.util
import os
import pathlib
import pickle
import re
import shutil
import subprocess
import sys
import sysconfig
import textwrap
import weakref

import pytest

import ondrivo

# The order in which the module registers its classes and lists them in
# __all__.
REGISTRATION_ORDER = [
    "LinearInterpolator",
    "LagrangeInterpolator",
    "NewtonInterpolator",
    "QuadraticInterpolator",
    "CubicSplineInterpolator",
    "HermiteInterpolator",
    "LeastSquaresInterpolator",
    "RBFInterpolator",
    "ChebyshevInterpolator",
    "PchipInterpolator",
    "AkimaInterpolator",
    "SteffenInterpolator",
    "StepInterpolator",
]

MODULE_DOC = (
    "High-performance Python interpolation library.\n"
    "\n"
    "This module provides various interpolation algorithms optimized for performance.\n"
    "It handles both scalar and NumPy array inputs.\n"
    "\n"
    "Example:\n"
    "\n"
    "    from ondrivo import LinearInterpolator\n"
    "    interp = LinearInterpolator()\n"
    "    interp.fit([0.0, 1.0], [0.0, 1.0])\n"
    "    print(interp(0.5))  # 0.5"
)


def test_all_lists_the_classes_in_registration_order():
    assert isinstance(ondrivo.__all__, list)
    assert ondrivo.__all__ == REGISTRATION_ORDER
    assert all(isinstance(getattr(ondrivo, name), type) for name in ondrivo.__all__)


def test_module_docstring():
    assert ondrivo.__name__ == "ondrivo"
    assert ondrivo.__doc__ == MODULE_DOC


def test_the_example_of_the_docstring_runs():
    interp = ondrivo.LinearInterpolator()
    interp.fit([0.0, 1.0], [0.0, 1.0])
    assert interp(0.5) == 0.5


def test_every_import_yields_the_same_module(run_python):
    out = run_python(
        """
        import importlib, sys
        import ondrivo
        first = ondrivo
        import ondrivo
        same_again = ondrivo is first
        del sys.modules["ondrivo"]       # the loader calls the initialiser again
        second = importlib.import_module("ondrivo")
        print(same_again, second is first, second.LinearInterpolator is first.LinearInterpolator)
        """
    )
    assert out == "True True True"


@pytest.mark.parametrize("name", ondrivo.__all__)
def test_class_object(name):
    cls = getattr(ondrivo, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == cls.__qualname__ == name
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_instance_has_no_dict_weakref_or_attributes(fresh):
    assert not hasattr(fresh, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(fresh)
    for name in ("x_values", "y_values", "slopes", "fitted"):
        with pytest.raises(AttributeError):
            getattr(fresh, name)
    with pytest.raises(AttributeError):
        fresh.x_values = [1.0]


@pytest.mark.parametrize("duplicate", [copy.copy, copy.deepcopy, pickle.dumps])
def test_copies_are_refused_rather_than_made_empty(interp, duplicate):
    # The state is not reachable from Python, so a copy could only be blank.
    with pytest.raises(TypeError):
        duplicate(interp)


def test_a_second_interpreter_is_refused(run_python, tmp_path):
    pytest.importorskip("_testcapi")
    result = tmp_path / "result.txt"
    inner = f"""
try:
    import ondrivo
    outcome = "imported"
except ImportError as error:
    outcome = "ImportError: " + str(error)
with open({str(result)!r}, "w") as f:
    f.write(outcome)
"""
    run_python(
        f"""
        import ondrivo, _testcapi
        assert _testcapi.run_in_subinterp({inner!r}) == 0
        assert ondrivo.LinearInterpolator()  # the first interpreter keeps working
        """
    )
    assert result.read_text() == "ImportError: ondrivo does not support sub-interpreters"


# Ways to run code in a sub-interpreter: (module, statement running `code`).
SUBINTERPRETERS = {
    "testcapi": ("_testcapi", "assert _testcapi.run_in_subinterp(code) == 0"),
    "xxsubinterpreters": (
        "_xxsubinterpreters",
        "sub = _xxsubinterpreters.create(); _xxsubinterpreters.run_string(sub, code); "
        "_xxsubinterpreters.destroy(sub)",
    ),
    "interpreters": (
        "_interpreters",
        "sub = _interpreters.create(); assert _interpreters.run_string(sub, code) is None; "
        "_interpreters.destroy(sub)",
    ),
}


@pytest.mark.parametrize("runner", SUBINTERPRETERS)
def test_a_sub_interpreter_importing_first_is_refused_and_leaves_the_module_to_the_main_one(
    run_python, tmp_path, runner
):
    module, statement = SUBINTERPRETERS[runner]
    if importlib.util.find_spec(module) is None:
        pytest.skip(f"{module} is not in this Python")
    result = tmp_path / "result.txt"
    inner = f"""
try:
    import ondrivo
    outcome = "imported " + repr(ondrivo.LinearInterpolator)
except ImportError as error:
    outcome = "ImportError: " + str(error)
with open({str(result)!r}, "a") as f:
    f.write(outcome + "\\n")
"""
    out = run_python(
        f"""
        import {module}
        code = {inner!r}
        {statement}
        {statement}
        import ondrivo
        interp = ondrivo.LinearInterpolator()
        interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
        print(interp(1.5), ondrivo.__all__ == {REGISTRATION_ORDER!r})
        {statement}
        """
    )
    assert out == "2.5 True"
    # Refused each time: by the module, or, for an isolated interpreter
    # (of the interpreter modules), by CPython itself where it checks first.
    outcomes = result.read_text().splitlines()
    assert len(outcomes) == 3
    if runner == "testcapi":  # a legacy sub-interpreter always asks the module
        assert outcomes == ["ImportError: ondrivo does not support sub-interpreters"] * 3
    assert all(o.startswith("ImportError: ") and "interpreters" in o for o in outcomes), outcomes


EMBEDDING_HOST = r"""
#include <Python.h>
#include <stdio.h>

/* Imports the module and uses every class object; prints what happened. */
static const char* const use =
    "try:\n"
    "    import ondrivo\n"
    "except ImportError as error:\n"
    "    print('ImportError:', error)\n"
    "else:\n"
    "    missing = [n for n in ondrivo.__all__ if not isinstance(getattr(ondrivo, n), type)]\n"
    "    interp = ondrivo.LinearInterpolator()\n"
    "    interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
    "    print('works', interp(1.5), missing)\n";

int main(void) {
    for (int round = 0; round < 3; ++round) {
        Py_Initialize();
        if (PyRun_SimpleString(use) != 0) return 1;
        fflush(stdout);
        if (Py_FinalizeEx() != 0) return 2;
    }
    return 0;
}
"""


def test_an_embedding_host_that_initialises_python_again_gets_a_clean_import_error(tmp_path):
    # Python finalised and initialised anew in one process: the module of the
    # first interpreter is torn down with it, so the new one is refused
    # rather than handed classes that are None.
    compiler = shutil.which("cc") or shutil.which("gcc")
    include = sysconfig.get_paths()["include"]
    libdir = sysconfig.get_config_var("LIBDIR")
    library = sysconfig.get_config_var("LDLIBRARY") or ""
    if compiler is None or not os.path.exists(os.path.join(include, "Python.h")):
        pytest.skip("no C compiler or no Python headers")
    if not sysconfig.get_config_var("Py_ENABLE_SHARED") or not os.path.exists(os.path.join(libdir, library)):
        pytest.skip("this Python has no shared library to embed")
    source = tmp_path / "host.c"
    source.write_text(EMBEDDING_HOST)
    host = tmp_path / "host"
    version = sysconfig.get_config_var("LDVERSION")
    subprocess.run(
        [compiler, str(source), "-o", str(host), "-I", include, "-L", libdir, f"-Wl,-rpath,{libdir}",
         f"-lpython{version}"],
        check=True,
    )
    env = dict(os.environ, PYTHONHOME=sys.base_prefix,
               PYTHONPATH=str(pathlib.Path(ondrivo.__file__).resolve().parent))
    done = subprocess.run([str(host)], capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    again = ("ImportError: ondrivo cannot be imported again after the interpreter that first imported it "
             "was finalised")
    assert done.stdout.splitlines() == ["works 2.5 []", again, again]


def test_floats_never_load_numpy(run_python):
    out = run_python(
        """
        import sys
        before = "numpy" in sys.modules
        import ondrivo
        interp = ondrivo.LinearInterpolator()
        try:
            interp(0.5)
        except ValueError:
            pass
        interp.fit([2.0, 0.0, 1.0], (4.0, 0.0, 1.0))
        interp.update_y(range(3))
        interp.add_point(3, 2.5)
        values = [interp(0.5), interp(2), interp(True), interp(-1.0)]
        text = repr(interp)
        print(before, "numpy" in sys.modules, values)
        """
    )
    assert out == "False False [0.5, 2.0, 1.0, 0.0]"


def test_threads_meeting_the_first_numpy_load_all_get_their_answer(run_python):
    # A list reaches the array step, so the first calls load NumPy; threads
    # that arrive meanwhile wait without the GIL for the one that loads it.
    out = run_python(
        """
        import sys, threading
        sys.setswitchinterval(1e-5)
        import ondrivo
        interp = ondrivo.LinearInterpolator()
        interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
        start = threading.Barrier(4)
        results = []
        def work(q):
            start.wait()
            results.append(interp([q]))
        threads = [threading.Thread(target=work, args=(q,)) for q in (0.5, 1.0, 1.5, 2.0)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print(sorted(results), "numpy" in sys.modules)
        """
    )
    assert out == "[[0.5], [1.0], [2.5], [4.0]] True"


def test_without_numpy_sequences_still_evaluate(run_python):
    # NumPy is hidden; the one failed load is remembered, not retried.
    out = run_python(
        """
        import sys

        class HideNumpy:
            attempts = 0
            def find_spec(self, name, path=None, target=None):
                if name == "numpy" or name.startswith("numpy."):
                    HideNumpy.attempts += 1
                    raise ModuleNotFoundError(f"No module named {name!r}")
                return None

        sys.meta_path.insert(0, HideNumpy())
        import ondrivo
        interp = ondrivo.LinearInterpolator()
        interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
        first = interp([0.5, 1.5])
        attempts = HideNumpy.attempts
        second = interp((0.5,))
        try:
            interp("0.5")
        except ValueError as error:
            refused = str(error)
        print(first, second, attempts > 0, HideNumpy.attempts == attempts, refused)
        """
    )
    assert out == "[0.5, 2.5] [0.5] True True Input must be a float, list of floats, or NumPy array"


def test_numpy_failing_otherwise_than_by_import_error_is_tried_again(run_python):
    # An import of NumPy that fails with another exception than ImportError
    # (NumPy 1.x turns an allocation failing inside the import machinery into
    # RuntimeError) says nothing final: the call goes on without NumPy, and
    # a later call loads it.
    out = run_python(
        """
        import sys

        class FailNumpy:
            def find_spec(self, name, path=None, target=None):
                if name == "numpy" or name.startswith("numpy."):
                    raise RuntimeError("can't allocate read lock")
                return None

        sys.meta_path.insert(0, FailNumpy())
        import ondrivo
        interp = ondrivo.LinearInterpolator()
        interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
        first = interp([0.5, 1.5])
        sys.meta_path.pop(0)
        import numpy as np
        second = interp(np.array([0.5, 1.5]))
        print(first, type(second).__name__, second.tolist())
        """
    )
    assert out == "[0.5, 2.5] ndarray [0.5, 2.5]"


def test_exports_only_the_initialiser_and_the_c_interface():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listing = subprocess.run(
        [nm, "-D", "--defined-only", ondrivo.__file__], capture_output=True, text=True, check=True
    ).stdout
    names = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    assert "PyInit_ondrivo" in names
    # The whole C interface: nine functions for each of the thirteen families,
    # the family-free last_error, the Lagrange and RBF extras and the spline's
    # creation under other end conditions.
    assert len([n for n in names if n.startswith("ondrivo_")]) == 123
    assert {
        "ondrivo_last_error",
        "ondrivo_lagrange_add_point",
        "ondrivo_rbf_count",
        "ondrivo_cubic_spline_create_bc",
        "ondrivo_step_last_error",
    } <= names
    assert [n for n in names if not re.fullmatch(r"PyInit_ondrivo|ondrivo_\w+", n)] == []
