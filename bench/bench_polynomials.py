"""The global polynomial classes against their SciPy and NumPy peers on the
same data, in one process.

Times batches of 10^6 unsorted queries: LagrangeInterpolator against SciPy's
BarycentricInterpolator (30 Chebyshev points), HermiteInterpolator against
SciPy's KroghInterpolator (15 points with their derivatives, the nodes given
twice), and NewtonInterpolator against numpy.polyval of the same degree (30
points of a degree-29 polynomial in Leja order, which polyval evaluates from
its monomial coefficients). Each pair is checked for equal values first; each time is
printed with its ratio to the peer (below 1: ondrivo is faster). Run after
installing the module: python bench/bench_polynomials.py
"""

import timeit

import numpy as np
import scipy
from scipy.interpolate import BarycentricInterpolator, KroghInterpolator

import ondrivo


def best_seconds(stmt, names, number, repeat=7):
    """The best of several timing runs, in seconds per call."""
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number


def chebyshev_points(n):
    return np.cos(np.pi * (np.arange(n) + 0.5) / n)


def leja_order(points):
    """The points reordered so that each lies farthest (by the product of its
    distances) from the ones before it: the order in which the Newton form
    rounds least."""
    rest = list(points)
    ordered = [max(rest, key=abs)]
    rest.remove(ordered[0])
    while rest:
        best = max(rest, key=lambda t: np.prod([abs(t - s) for s in ordered]))
        ordered.append(best)
        rest.remove(best)
    return np.array(ordered)


def report(name, ours, theirs, q):
    names = {"ours": ours, "theirs": theirs, "q": q}
    t_ours = best_seconds("ours(q)", names, 3)
    t_theirs = best_seconds("theirs(q)", names, 3)
    print(f"{name:<40}{t_ours * 1e3:>10.2f}ms{t_theirs * 1e3:>10.2f}ms{t_ours / t_theirs:>8.3f}")


def main():
    rng = np.random.default_rng(0)
    m = 1_000_000
    q = rng.uniform(-1.0, 1.0, m)
    print(f"scipy {scipy.__version__}, numpy {np.__version__}")
    print(f"{'case':<40}{'ondrivo':>12}{'peer':>12}{'ratio':>8}")

    x = chebyshev_points(30)
    y = np.exp(x) * np.sin(3.0 * x)
    lagrange = ondrivo.LagrangeInterpolator()
    lagrange.fit(x, y)
    barycentric = BarycentricInterpolator(x, y)
    np.testing.assert_allclose(lagrange(q), barycentric(q), rtol=1e-12, atol=1e-13)
    report("Lagrange, n = 30 / Barycentric", lagrange, barycentric, q)

    x = chebyshev_points(15)
    y, dy = np.exp(x) * np.sin(3.0 * x), np.exp(x) * (np.sin(3.0 * x) + 3.0 * np.cos(3.0 * x))
    hermite = ondrivo.HermiteInterpolator()
    hermite.fit(x, y, dy)
    krogh = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    np.testing.assert_allclose(hermite(q), krogh(q), rtol=1e-10, atol=1e-12)
    report("Hermite, 15 points + dy / Krogh", hermite, krogh, q)

    x = leja_order(chebyshev_points(30))
    coefficients = rng.uniform(-1.0, 1.0, 30)  # degree 29, highest first
    newton = ondrivo.NewtonInterpolator()
    newton.fit(x, np.polyval(coefficients, x))

    def polyval(points):
        return np.polyval(coefficients, points)

    np.testing.assert_allclose(newton(q), polyval(q), rtol=1e-10, atol=1e-11)
    report("Newton, n = 30 / polyval degree 29", newton, polyval, q)


if __name__ == "__main__":
    main()
