"""The examples run as a user runs them: the tour (with and without
Matplotlib and NumPy) and the Dask resampling on a distributed cluster."""

import importlib
import os
import re
from pathlib import Path

import pytest

import ondrivo

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
TOUR = EXAMPLES / "tour.py"

# A table row: the constructor call, then max error, fit time, eval time.
ROW = re.compile(r"^(\w+)\(.*?\s+(\S+)\s+(\S+)\s+(\S+)$")


def require(module):
    """The module, or a skip; where ONDRIVO_REQUIRE_EXTRAS is set (CI's wheel
    stage installs every extra), its absence fails instead."""
    if os.environ.get("ONDRIVO_REQUIRE_EXTRAS"):
        return importlib.import_module(module)
    return pytest.importorskip(module)


def run_tour(run_python, tmp_path, hidden=()):
    """Runs the tour with the given modules made unimportable; returns its
    output, its table rows {class: (error, fit, eval)} and the picture path."""
    picture = tmp_path / "tour.png"
    out = run_python(
        f"""
        import runpy, sys
        for name in {list(hidden)!r}:
            sys.modules[name] = None
        sys.argv = ["tour.py", "--output", {str(picture)!r}]
        runpy.run_path({str(TOUR)!r}, run_name="__main__")
        """
    )
    rows = {}
    for line in out.splitlines():
        match = ROW.match(line)
        if match and match.group(1) in ondrivo.__all__:
            rows[match.group(1)] = tuple(match.group(2, 3, 4))
    return out, rows, picture


def check_table(rows):
    assert sorted(rows) == sorted(ondrivo.__all__)
    for name, (error, fit, evaluate) in rows.items():
        assert 0.0 < float(error) < 1.0, name  # every method follows the function
        assert float(fit) > 0.0 and float(evaluate) > 0.0, name
    # The same polynomial by two methods; the spline beats straight lines.
    assert rows["LagrangeInterpolator"][0] == rows["NewtonInterpolator"][0]
    assert float(rows["CubicSplineInterpolator"][0]) < float(rows["LinearInterpolator"][0])


def table_after(out, heading):
    """The rows of the table printed under the line that starts with
    heading: {label: cells}, up to the first empty line."""
    lines = out.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(heading))
    start = next(i for i in range(start, len(lines)) if lines[i].split()[:1] == ["method"])
    rows = {}
    for line in lines[start + 1:]:
        if not line.strip():
            break
        label, *cells = line.split()
        rows[label] = cells
    return rows


def test_the_tour_prints_the_table_and_draws_the_interpolants(run_python, tmp_path):
    require("matplotlib")
    image = importlib.import_module("matplotlib.image")
    out, rows, picture = run_tour(run_python, tmp_path)
    check_table(rows)
    # (name, height, width): one panel per method, four to a row; the two shapes side by side.
    for name, height, width in [("tour.png", 1000, 1400), ("tour_derivatives.png", 1000, 1400),
                                ("tour_shapes.png", 450, 1200)]:
        drawn = picture.with_name(name)
        assert f"Wrote {drawn}" in out
        assert image.imread(drawn).shape[:2] == (height, width), name


def test_the_tour_shows_the_spline_overshoot_and_the_periodic_seam(run_python, tmp_path):
    out, _, _ = run_tour(run_python, tmp_path, ("matplotlib",))
    # Data rising from 0 to 2 with a step: the not-a-knot spline leaves that
    # range and falls on the way; the shape-preserving methods and the steps do not.
    steps = table_after(out, "Monotone data with a step")
    assert len(steps) == 5
    for label, (lowest, highest, monotone) in steps.items():
        if label.startswith("CubicSplineInterpolator"):
            assert float(lowest) < 0.0 and float(highest) > 2.0 and monotone == "no", label
        else:
            assert float(lowest) == 0.0 and float(highest) == 2.0 and monotone == "yes", label
    # One period repeated: the periodic spline joins itself in slope and
    # curvature, the not-a-knot one kinks, and is further from the function.
    seams = {label: [float(c) for c in cells] for label, cells in table_after(out, "One period of").items()}
    periodic = seams["CubicSplineInterpolator(bc_type='periodic')"]
    not_a_knot = seams["CubicSplineInterpolator(bc_type='not-a-knot')"]
    assert abs(periodic[0]) < 1e-12 and abs(periodic[1]) < 1e-12
    assert abs(not_a_knot[0]) > 0.1 and periodic[2] < not_a_knot[2]


def test_the_tour_compares_derivatives_and_integrals_with_the_functions(run_python, tmp_path):
    out, _, _ = run_tour(run_python, tmp_path, ("matplotlib",))
    rows = {}
    for line in out.splitlines():
        match = re.match(r"^  (\w+Interpolator)(?: \w+)? +(\S+) +(\S+)$", line)  # the class, then its kind
        if match:
            rows[match.group(1)] = (float(match.group(2)), float(match.group(3)))
    assert sorted(rows) == sorted(ondrivo.__all__)
    for name, (slope_error, area_error) in rows.items():
        assert 0.0 <= slope_error < 1e3 and abs(area_error) < 1.0, name
    # The spline's slopes are closer to f' than the broken lines'.
    assert rows["CubicSplineInterpolator"][0] < rows["LinearInterpolator"][0]


@pytest.mark.parametrize("hidden", [("matplotlib",), ("numpy", "matplotlib")], ids=["no-matplotlib", "no-numpy"])
def test_without_the_extras_the_tour_prints_the_table_and_how_to_get_the_picture(run_python, tmp_path, hidden):
    out, rows, picture = run_tour(run_python, tmp_path, hidden)
    check_table(rows)
    assert 'pip install "ondrivo[plot]"' in out
    assert not picture.exists()
    if "numpy" in hidden:
        assert "passed as a list (NumPy is not installed)" in out
        assert "ndarray" not in out


def test_the_tour_finds_the_same_errors_from_lists_as_from_arrays(run_python, tmp_path):
    require("numpy")
    _, with_arrays, _ = run_tour(run_python, tmp_path, ("matplotlib",))
    _, with_lists, _ = run_tour(run_python, tmp_path, ("numpy", "matplotlib"))
    assert {n: r[0] for n, r in with_arrays.items()} == {n: r[0] for n, r in with_lists.items()}


def test_dask_blocks_fitted_on_a_distributed_cluster_match_one_process(run_python):
    require("dask.array")
    require("distributed")
    require("numpy")
    # In a subprocess whose run is bounded in time, on a local cluster of two
    # worker processes on 127.0.0.1; every client call has its own timeout.
    out = run_python(
        f"""
        import sys
        sys.path.insert(0, {str(EXAMPLES)!r})  # the workers import the example's module by name
        import dask.array as da
        import numpy as np
        from dask.distributed import Client
        import dask_resample as resampling
        import ondrivo

        x, y = resampling.sample_data()
        # Blocks of unequal length, so that the batch blocks of the evaluation
        # fall differently than in one batch over the whole array.
        queries = da.linspace(-1.0, 11.0, 100_003, chunks=17_001)
        cases = {{
            "spline": (ondrivo.CubicSplineInterpolator, (), (x, y)),
            "gaussian": (ondrivo.RBFInterpolator, ("gaussian", 2.0), (x, y)),
            "lagrange": (ondrivo.LagrangeInterpolator, (), (x[::4], y[::4])),
        }}
        lazy = [resampling.resample(queries, *data, cls.__name__, parameters)
                for cls, parameters, data in cases.values()]
        points = queries.compute()
        with resampling.local_cluster() as cluster:
            with Client(cluster, timeout=resampling.TIMEOUT) as client:
                workers = client.scheduler_info()["workers"]
                assert len(workers) == 2, workers
                assert all(address.startswith("tcp://127.0.0.1:") for address in workers), workers
                spread = resampling.compute(client, lazy)
            for (name, (cls, parameters, data)), values in zip(cases.items(), spread):
                interp = cls(*parameters)
                interp.fit(*data)
                alone = interp(points)
                assert values.dtype == np.float64 and values.shape == points.shape, name
                assert np.array_equal(values, alone), name  # bit for bit
            print("blocks identical")
            # The example itself, pointed at a running cluster.
            resampling.main(["--scheduler", cluster.scheduler_address, "--queries", "300000"])
        """,
        timeout=400,
    )
    lines = out.splitlines()
    assert lines[0] == "blocks identical"
    assert lines[1].startswith("300000 queries in 8 blocks on 2 workers: ")
    assert lines[-1] == "identical values: True"
