"""Resampling a large array on several processes with Dask.

The data are small (a few dozen points) and the queries many. Dask splits
the queries into blocks; every block is evaluated in a worker process by an
interpolator that the worker fits itself from the shared data. Interpolators
cannot be pickled, so only the data travel, never a fitted object; fitting
is cheap next to evaluating a block.

    pip install "dask[array]"
    python examples/dask_resample.py
"""

import time

import dask.array as da
import numpy as np

import ondrivo


def sample_data(count=41):
    """The small data every worker fits to: a damped sine on [0, 10]."""
    x = np.linspace(0.0, 10.0, count)
    return x, np.sin(x) * np.exp(-x / 5.0)


def evaluate_block(block, x, y, method, parameters):
    """Runs in a worker: fit a new interpolator to (x, y), evaluate the block."""
    interp = getattr(ondrivo, method)(*parameters)
    interp.fit(x, y)
    return interp(block)


def resample(queries, x, y, method="CubicSplineInterpolator", parameters=()):
    """The interpolant of (x, y) at every point of the Dask array `queries`,
    block by block, as a lazy Dask array of float64."""
    return queries.map_blocks(evaluate_block, x, y, method, parameters, dtype=np.float64)


def main():
    x, y = sample_data()
    queries = da.linspace(0.0, 10.0, 4_000_000, chunks=500_000)
    lazy = resample(queries, x, y)

    start = time.perf_counter()
    spread = lazy.compute(scheduler="processes", num_workers=2)
    spread_seconds = time.perf_counter() - start

    # The same evaluation in this process alone, with one interpolator.
    start = time.perf_counter()
    interp = ondrivo.CubicSplineInterpolator()
    interp.fit(x, y)
    alone = interp(queries.compute())
    alone_seconds = time.perf_counter() - start

    print(f"{len(spread)} queries in {queries.numblocks[0]} blocks on 2 worker processes: {spread_seconds:.2f} s")
    print(f"the same in this process alone: {alone_seconds:.2f} s (at this size, starting the workers and")
    print("moving the results back cost more than they save: spread work pays off for costlier methods)")
    print("identical values:", np.array_equal(spread, alone))


if __name__ == "__main__":
    main()
