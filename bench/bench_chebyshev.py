"""ChebyshevInterpolator (Clenshaw) against numpy.polynomial.chebyshev.chebval
on the same series, in one process.

Fits 30 nodes on [-1, 1] and evaluates 10^6 unsorted queries; prints each
time and the ratio (below 1: ondrivo is faster). Run after installing the
module: python bench/bench_chebyshev.py
"""

import timeit

import numpy as np
from numpy.polynomial import chebyshev

import ondrivo


def best_seconds(stmt, names, number=3, repeat=7):
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number


def main():
    rng = np.random.default_rng(0)
    interp = ondrivo.ChebyshevInterpolator(30, -1.0, 1.0, True)
    interp.fit_function(lambda t: np.exp(t) * np.sin(3.0 * t))
    coefficients = np.array(interp.get_coefficients())
    q = rng.uniform(-1.0, 1.0, 1_000_000)
    np.testing.assert_allclose(interp(q), chebyshev.chebval(q, coefficients), rtol=1e-12, atol=1e-14)
    names = {"interp": interp, "chebval": chebyshev.chebval, "c": coefficients, "q": q}
    t_ours = best_seconds("interp(q)", names)
    t_theirs = best_seconds("chebval(q, c)", names)
    print(f"numpy {np.__version__}")
    print(f"{'case':<36}{'ondrivo':>12}{'numpy':>12}{'ratio':>8}")
    name = "Clenshaw, n = 30, 10^6 queries"
    print(f"{name:<36}{t_ours * 1e3:>10.2f}ms{t_theirs * 1e3:>10.2f}ms{t_ours / t_theirs:>8.3f}")


if __name__ == "__main__":
    main()
