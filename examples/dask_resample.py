"""Resampling a large array on a Dask cluster (dask.distributed).

The data are small (a few dozen points) and the queries many. Dask splits
the queries into blocks; every block is evaluated on a worker by an
interpolator that the worker fits itself from the shared data.

Data travel, objects do not. An interpolator cannot be pickled, and a class
object cannot be sent either: the classes report the module "builtins", so
pickle cannot find them by name there, and cloudpickle then copies the class
by value, which no worker can load (the task is never answered). So the
task imports ondrivo on the worker and names the class there, by a string;
only the numbers cross. Fitting is cheap next to evaluating a block.

    pip install "dask[array]" distributed
    python examples/dask_resample.py                           # a local cluster of two worker processes
    python examples/dask_resample.py --scheduler tcp://HOST:8786  # an existing cluster
"""

import argparse
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster, wait

import ondrivo

# No client call waits longer than this many seconds.
TIMEOUT = 120


def sample_data(count=41):
    """The small data every worker fits to: a damped sine on [0, 10]."""
    x = np.linspace(0.0, 10.0, count)
    return x, np.sin(x) * np.exp(-x / 5.0)


def evaluate_block(block, x, y, method, parameters):
    """Runs on a worker: the worker's own ondrivo, the class named there,
    a new interpolator fitted to (x, y), the block evaluated."""
    import ondrivo as on_worker

    interp = getattr(on_worker, method)(*parameters)
    interp.fit(x, y)
    return interp(block)


def resample(queries, x, y, method="CubicSplineInterpolator", parameters=()):
    """The interpolant of (x, y) at every point of the Dask array `queries`,
    block by block, as a lazy Dask array of float64. `method` is the class's
    name, `parameters` its constructor's arguments."""
    return queries.map_blocks(evaluate_block, x, y, method, parameters, dtype=np.float64)


def local_cluster(workers=2):
    """A cluster on this machine only: a scheduler on 127.0.0.1 and `workers`
    worker processes of one thread each, without the dashboard."""
    return LocalCluster(
        host="127.0.0.1",
        n_workers=workers,
        threads_per_worker=1,
        processes=True,
        dashboard_address=None,
        timeout=TIMEOUT,
    )


def compute(client, lazy):
    """The values of the lazy arrays, computed on the client's cluster; a
    TimeoutError rather than a wait without end."""
    futures = client.compute(list(lazy))
    wait(futures, timeout=TIMEOUT)
    return client.gather(futures)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", metavar="ADDRESS", help="an existing cluster's scheduler (default: a local one)")
    parser.add_argument("--queries", type=int, default=4_000_000, help="number of queries (default: 4000000)")
    args = parser.parse_args(argv)

    x, y = sample_data()
    queries = da.linspace(0.0, 10.0, args.queries, chunks=max(1, args.queries // 8))
    lazy = resample(queries, x, y)

    cluster = None if args.scheduler else local_cluster()
    try:
        with Client(args.scheduler or cluster, timeout=TIMEOUT) as client:
            workers = len(client.scheduler_info()["workers"])
            start = time.perf_counter()
            (spread,) = compute(client, [lazy])
            spread_seconds = time.perf_counter() - start
    finally:
        if cluster is not None:
            cluster.close(timeout=TIMEOUT)

    # The same evaluation in this process alone, with one interpolator.
    start = time.perf_counter()
    interp = ondrivo.CubicSplineInterpolator()
    interp.fit(x, y)
    alone = interp(queries.compute())
    alone_seconds = time.perf_counter() - start

    print(f"{len(spread)} queries in {queries.numblocks[0]} blocks on {workers} workers: {spread_seconds:.2f} s")
    print(f"the same in this process alone: {alone_seconds:.2f} s (at this size, sending the blocks and")
    print("moving the results back cost more than they save: spread work pays off for costlier methods)")
    print("identical values:", np.array_equal(spread, alone))


if __name__ == "__main__":
    main()
