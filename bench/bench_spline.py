"""CubicSplineInterpolator against SciPy's CubicSpline (not-a-knot) on the
same data, in one process.

Times a fit of 10^5 points and batches of 10^6 queries on 1000 points
(sorted and unsorted, on an unequal grid), and prints each time with its
ratio to SciPy (below 1: ondrivo is faster). Run after installing the
module: python bench/bench_spline.py
"""

import timeit

import numpy as np
import scipy
from scipy.interpolate import CubicSpline

import ondrivo


def best_seconds(stmt, names, number, repeat=7):
    """The best of several timing runs, in seconds per call."""
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number


def main():
    rng = np.random.default_rng(0)
    interp = ondrivo.CubicSplineInterpolator()
    print(f"scipy {scipy.__version__}, numpy {np.__version__}")
    print(f"{'case':<34}{'ondrivo':>12}{'scipy':>12}{'ratio':>8}")

    n_fit = 100_000
    x_fit = np.cumsum(rng.uniform(0.5, 1.5, n_fit))
    y_fit = np.sin(x_fit / 50.0)
    interp.fit(x_fit, y_fit)
    check = rng.uniform(x_fit[0], x_fit[-1], 1000)
    np.testing.assert_allclose(interp(check), CubicSpline(x_fit, y_fit)(check), rtol=1e-9, atol=1e-12)
    names = {"interp": interp, "CubicSpline": CubicSpline, "x": x_fit, "y": y_fit}
    t_ours = best_seconds("interp.fit(x, y)", names, 3)
    t_theirs = best_seconds("CubicSpline(x, y)", names, 3)
    print(f"{'fit, 10^5 points':<34}{t_ours * 1e3:>10.2f}ms{t_theirs * 1e3:>10.2f}ms{t_ours / t_theirs:>8.3f}")

    n, m = 1000, 1_000_000
    x = np.concatenate(([0.0], np.cumsum(rng.uniform(0.5, 1.5, n - 1))))
    y = rng.uniform(-1.0, 1.0, n)
    interp.fit(x, y)
    spline = CubicSpline(x, y)
    for name, q in [
        ("eval_many, 10^6 sorted, n = 1000", np.sort(rng.uniform(x[0], x[-1], m))),
        ("eval_many, 10^6 unsorted, n = 1000", rng.uniform(x[0], x[-1], m)),
    ]:
        np.testing.assert_allclose(interp(q), spline(q), rtol=1e-12, atol=1e-12)
        names = {"interp": interp, "spline": spline, "q": q}
        t_ours = best_seconds("interp(q)", names, 3)
        t_theirs = best_seconds("spline(q)", names, 3)
        print(f"{name:<34}{t_ours * 1e3:>10.2f}ms{t_theirs * 1e3:>10.2f}ms{t_ours / t_theirs:>8.3f}")


if __name__ == "__main__":
    main()
