"""LeastSquaresInterpolator against numpy.polyfit, and RBFInterpolator against
SciPy's Rbf, on the same data, in one process.

Times a cubic least-squares fit of 10^6 points and its evaluation at 10^6
queries; then a gaussian RBF fit on 1000 equally spaced centres in [0, 10]
and its evaluation at 10^5 queries. Each time is printed with its ratio to the
peer (below 1: ondrivo is faster), after checking that both give the same
values. Run after installing the module: python bench/bench_fit.py
"""

import timeit

import numpy as np
import scipy
from scipy.interpolate import Rbf

import ondrivo

# Our gaussian is exp(-(ε·r)²); SciPy's Rbf writes it exp(-(r/ε)²), so the
# same kernel takes the reciprocal shape parameter there.
EPSILON = 50.0
SCIPY_EPSILON = 1.0 / EPSILON


def best_seconds(stmt, names, number, repeat=5):
    """The best of several timing runs, in seconds per call."""
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number


def report(name, t_ours, t_theirs):
    print(f"{name:<36}{t_ours * 1e3:>10.2f}ms{t_theirs * 1e3:>10.2f}ms{t_ours / t_theirs:>8.3f}")


def least_squares(rng):
    n = 1_000_000
    x = rng.uniform(-2.0, 2.0, n)
    y = 0.5 * x**3 - x + 1.0 + rng.normal(scale=0.1, size=n)
    interp = ondrivo.LeastSquaresInterpolator(3)
    interp.fit(x, y)
    coefficients = np.polyfit(x, y, 3)
    np.testing.assert_allclose(interp.get_coefficients(), coefficients[::-1], rtol=1e-9, atol=1e-12)
    q = rng.uniform(-2.0, 2.0, n)
    np.testing.assert_allclose(interp(q), np.polyval(coefficients, q), rtol=1e-9, atol=1e-12)

    names = {"interp": interp, "np": np, "x": x, "y": y, "q": q, "c": coefficients}
    report("least squares fit, 10^6 points", best_seconds("interp.fit(x, y)", names, 3),
           best_seconds("np.polyfit(x, y, 3)", names, 3))
    report("least squares eval, 10^6 queries", best_seconds("interp(q)", names, 5),
           best_seconds("np.polyval(c, q)", names, 5))


def rbf(rng):
    n, m = 1000, 100_000
    x = np.linspace(0.0, 10.0, n)
    y = np.sin(2.0 * x) + 0.5 * np.cos(7.0 * x)
    interp = ondrivo.RBFInterpolator("gaussian", EPSILON)
    interp.fit(x, y)
    theirs = Rbf(x, y, function="gaussian", epsilon=SCIPY_EPSILON)
    q = rng.uniform(0.0, 10.0, m)
    np.testing.assert_allclose(interp(q), theirs(q), rtol=1e-8, atol=1e-10)
    np.testing.assert_allclose(interp(x), y, rtol=0, atol=1e-9)

    names = {"interp": interp, "Rbf": Rbf, "x": x, "y": y, "q": q, "theirs": theirs, "eps": SCIPY_EPSILON}
    report("rbf fit, gaussian, 1000 centres", best_seconds("interp.fit(x, y)", names, 1),
           best_seconds("Rbf(x, y, function='gaussian', epsilon=eps)", names, 1))
    report("rbf eval, 10^5 queries", best_seconds("interp(q)", names, 1, repeat=3),
           best_seconds("theirs(q)", names, 1, repeat=3))


def main():
    rng = np.random.default_rng(0)
    print(f"scipy {scipy.__version__}, numpy {np.__version__}")
    print(f"{'case':<36}{'ondrivo':>12}{'peer':>12}{'ratio':>8}")
    least_squares(rng)
    rbf(rng)


if __name__ == "__main__":
    main()
