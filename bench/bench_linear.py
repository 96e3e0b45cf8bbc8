"""LinearInterpolator against numpy.interp on the same data, in one process.

Times a scalar call interp(0.5) and a call with a 10-element float64 array
on 100 points, then batches of 10^6 queries on 1000 points (sorted, unsorted
on an equally spaced grid, unsorted on an unequal grid), and prints each
time with its ratio to numpy.interp (below 1: ondrivo is faster). Run after
installing the module: python bench/bench_linear.py
"""

import timeit

import numpy as np

import ondrivo


def best_per_call(stmt, names, number):
    """The best of several timing runs, in nanoseconds per call."""
    runs = timeit.repeat(stmt, globals=names, number=number, repeat=7)
    return min(runs) / number * 1e9


def main():
    rng = np.random.default_rng(0)
    xp = np.sort(rng.uniform(0.0, 1.0, 100))
    xp[0], xp[-1] = 0.0, 1.0
    fp = np.sin(6.0 * xp)
    interp = ondrivo.LinearInterpolator()
    interp.fit(xp, fp)
    q10 = np.sort(rng.uniform(0.0, 1.0, 10))

    # Same answers first, so that the comparison is a fair one.
    assert interp(0.5) == np.interp(0.5, xp, fp)
    np.testing.assert_allclose(interp(q10), np.interp(q10, xp, fp), rtol=1e-14)

    names = {"np": np, "interp": interp, "xp": xp, "fp": fp, "q10": q10}
    cases = [
        ("scalar interp(0.5)", "interp(0.5)", "np.interp(0.5, xp, fp)", 200_000),
        ("10-element ndarray", "interp(q10)", "np.interp(q10, xp, fp)", 100_000),
    ]
    print(f"numpy {np.__version__}; 100 data points")
    print(f"{'case':<22}{'ondrivo ns':>12}{'numpy ns':>12}{'ratio':>8}")
    for name, ours, theirs, number in cases:
        t_ours = best_per_call(ours, names, number)
        t_theirs = best_per_call(theirs, names, number)
        print(f"{name:<22}{t_ours:>12.1f}{t_theirs:>12.1f}{t_ours / t_theirs:>8.3f}")

    n, m = 1000, 1_000_000
    x_equal = np.arange(float(n))
    x_unequal = np.concatenate(([0.0], np.cumsum(rng.uniform(0.5, 1.5, n - 1))))
    y = rng.uniform(-1.0, 1.0, n)
    batches = [
        ("sorted, unequal grid", x_unequal, np.sort(rng.uniform(-1.0, x_unequal[-1] + 1.0, m))),
        ("unsorted, equal grid", x_equal, rng.uniform(-1.0, x_equal[-1] + 1.0, m)),
        ("unsorted, unequal grid", x_unequal, rng.uniform(-1.0, x_unequal[-1] + 1.0, m)),
    ]
    print(f"\n{m} queries on {n} data points")
    print(f"{'case':<24}{'ondrivo M/s':>12}{'numpy M/s':>12}{'ratio':>8}")
    for name, x, q in batches:
        interp.fit(x, y)
        np.testing.assert_allclose(interp(q), np.interp(q, x, y), rtol=1e-12, atol=1e-15)
        names = {"np": np, "interp": interp, "x": x, "y": y, "q": q}
        t_ours = best_per_call("interp(q)", names, 3)
        t_theirs = best_per_call("np.interp(q, x, y)", names, 3)
        print(f"{name:<24}{m / t_ours * 1e3:>12.1f}{m / t_theirs * 1e3:>12.1f}{t_ours / t_theirs:>8.3f}")


if __name__ == "__main__":
    main()
