import subprocess
import sys
import textwrap

import pytest

import ondrivo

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

    def run(code, *args):
        done = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code), *args],
            capture_output=True,
            text=True,
            timeout=120,
        )
        assert done.returncode == 0, done.stderr
        return done.stdout.strip()

    return run
