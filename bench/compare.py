"""ondrivo against NumPy and SciPy on the same work, in one process.

For every workload below, the peer and ondrivo get the same data; their
values are compared to a tolerance before anything is timed (a mismatch
stops the run). Then repetitions alternate between the two (the order
flips every repetition, so drift of the machine hits both alike), and the
median time of each is kept. The ratio is ondrivo's throughput over the
peer's, that is the peer's median time over ondrivo's; the target is the
ratio the library must reach.

Also printed: the time of linear sorted eval_many on 10^7 queries over that
of numpy.copyto of the same array into a preallocated one (the bound that
memory bandwidth sets), and a scaling sweep, nanoseconds per query as the
number of knots and the batch size grow, with the log-log slope of the last
step so that a cost growing faster than stated shows.

With Matplotlib installed, bench.png shows the ratios as bars against their
targets and the sweep as a log-log plot; the Markdown table goes to
bench.md beside it.

    python bench/compare.py            # the full suite (make bench)
    python bench/compare.py --quick    # fewer repetitions, a smaller sweep (< 1 min)

Run with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset (make bench does), so
that NumPy's BLAS runs its own kernel for this processor.
"""

import argparse
import ctypes
import math
import os
import platform
import statistics
import sys
import timeit
from dataclasses import dataclass, field

import numpy as np
import scipy
from numpy.polynomial import chebyshev
from scipy.interpolate import (Akima1DInterpolator, BarycentricInterpolator, CubicSpline, KroghInterpolator,
                               PchipInterpolator, Rbf, interp1d)

import ondrivo

# ---------------------------------------------------------------------------
# Data


def unequal_grid(rng, n):
    """n strictly increasing knots with spacings drawn from [0.5, 1.5)."""
    return np.concatenate(([0.0], np.cumsum(rng.uniform(0.5, 1.5, n - 1))))


def chebyshev_points(n):
    return np.cos(np.pi * (np.arange(n) + 0.5) / n)


def leja_order(points):
    """Each point farthest (by the product of distances) from those before
    it: the order in which a Newton form rounds least."""
    rest = list(points)
    ordered = [max(rest, key=abs)]
    rest.remove(ordered[0])
    while rest:
        best = max(rest, key=lambda t: np.prod([abs(t - s) for s in ordered]))
        ordered.append(best)
        rest.remove(best)
    return np.array(ordered)


def fitted(cls, *args, **kwargs):
    def make(*fit_args):
        interp = cls(*args, **kwargs)
        interp.fit(*fit_args)
        return interp

    return make


# ---------------------------------------------------------------------------
# Workloads
#
# Each builder returns a Case: the names the two statements run in, the
# statements themselves, and the pairs of arrays that must agree (with their
# tolerances) before anything is timed.


@dataclass
class Case:
    names: dict
    ours: str
    peer: str
    checks: list = field(default_factory=list)  # (what, ours, peer, rtol, atol)


@dataclass
class Workload:
    title: str
    peer_title: str
    target: float
    build: object


def linear_batch(kind, n, m):
    def build(rng):
        x = np.arange(float(n)) if kind == "equal" else unequal_grid(rng, n)
        y = rng.uniform(-1.0, 1.0, n)
        q = rng.uniform(x[0] - 1.0, x[-1] + 1.0, m)
        if kind == "sorted":
            q.sort()
        interp = fitted(ondrivo.LinearInterpolator)(x, y)
        names = {"interp": interp, "np": np, "x": x, "y": y, "q": q}
        return Case(names, "interp(q)", "np.interp(q, x, y)",
                    [("values", interp(q), np.interp(q, x, y), 1e-12, 1e-14)])

    return build


def spline_batch(sort):
    def build(rng):
        n, m = 1000, 1_000_000
        x = unequal_grid(rng, n)
        y = rng.uniform(-1.0, 1.0, n)
        q = rng.uniform(x[0], x[-1], m)
        if sort:
            q.sort()
        interp = fitted(ondrivo.CubicSplineInterpolator)(x, y)
        spline = CubicSpline(x, y)
        names = {"interp": interp, "spline": spline, "q": q}
        return Case(names, "interp(q)", "spline(q)", [("values", interp(q), spline(q), 1e-11, 1e-12)])

    return build


def spline_fit(rng):
    n = 100_000
    x = unequal_grid(rng, n)
    y = np.sin(x / 50.0)
    interp = fitted(ondrivo.CubicSplineInterpolator)(x, y)
    q = rng.uniform(x[0], x[-1], 10_000)
    names = {"interp": interp, "CubicSpline": CubicSpline, "x": x, "y": y}
    return Case(names, "interp.fit(x, y)", "CubicSpline(x, y)",
                [("values", interp(q), CubicSpline(x, y)(q), 1e-9, 1e-12)])


def quadratic_batch(rng):
    # Different methods of one cost class: on the values of a parabola both
    # reproduce it, which is the check that they were given the same work.
    # The triplets' coefficients are raw powers of x, which round to about
    # 1e-6 relative here; SciPy's B-spline comes closer.
    n, m = 1000, 1_000_000
    x = unequal_grid(rng, n) / n
    y = (x - 0.3) * x + 1.0
    q = rng.uniform(x[0], x[-1], m)
    interp = fitted(ondrivo.QuadraticInterpolator)(x, y)
    peer = interp1d(x, y, kind="quadratic", assume_sorted=True)
    names = {"interp": interp, "peer": peer, "q": q}
    return Case(names, "interp(q)", "peer(q)", [("values", interp(q), peer(q), 2e-6, 0.0)])


def lagrange_batch(rng):
    x = chebyshev_points(30)
    y = np.exp(x) * np.sin(3.0 * x)
    q = rng.uniform(-1.0, 1.0, 1_000_000)
    interp = fitted(ondrivo.LagrangeInterpolator)(x, y)
    peer = BarycentricInterpolator(x, y)
    names = {"interp": interp, "peer": peer, "q": q}
    return Case(names, "interp(q)", "peer(q)", [("values", interp(q), peer(q), 1e-12, 1e-13)])


def hermite_batch(rng):
    x = chebyshev_points(15)
    y = np.exp(x) * np.sin(3.0 * x)
    dy = np.exp(x) * (np.sin(3.0 * x) + 3.0 * np.cos(3.0 * x))
    q = rng.uniform(-1.0, 1.0, 1_000_000)
    interp = fitted(ondrivo.HermiteInterpolator)(x, y, dy)
    peer = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    names = {"interp": interp, "peer": peer, "q": q}
    return Case(names, "interp(q)", "peer(q)", [("values", interp(q), peer(q), 1e-10, 1e-12)])


def newton_batch(rng):
    x = leja_order(chebyshev_points(30))
    coefficients = rng.uniform(-1.0, 1.0, 30)  # degree 29, highest first
    q = rng.uniform(-1.0, 1.0, 1_000_000)
    interp = fitted(ondrivo.NewtonInterpolator)(x, np.polyval(coefficients, x))
    names = {"interp": interp, "np": np, "c": coefficients, "q": q}
    return Case(names, "interp(q)", "np.polyval(c, q)",
                [("values", interp(q), np.polyval(coefficients, q), 1e-10, 1e-11)])


def chebyshev_batch(rng):
    interp = ondrivo.ChebyshevInterpolator(30, -1.0, 1.0, True)
    interp.fit_function(lambda t: np.exp(t) * np.sin(3.0 * t))
    coefficients = np.array(interp.get_coefficients())
    q = rng.uniform(-1.0, 1.0, 1_000_000)
    names = {"interp": interp, "chebval": chebyshev.chebval, "c": coefficients, "q": q}
    return Case(names, "interp(q)", "chebval(q, c)",
                [("values", interp(q), chebyshev.chebval(q, coefficients), 1e-12, 1e-14)])


def least_squares_fit(rng):
    n = 1_000_000
    x = rng.uniform(-2.0, 2.0, n)
    y = 0.5 * x**3 - x + 1.0 + rng.normal(scale=0.1, size=n)
    interp = fitted(ondrivo.LeastSquaresInterpolator, 3)(x, y)
    names = {"interp": interp, "np": np, "x": x, "y": y}
    return Case(names, "interp.fit(x, y)", "np.polyfit(x, y, 3)",
                [("coefficients", np.array(interp.get_coefficients()), np.polyfit(x, y, 3)[::-1], 1e-9, 1e-12)])


def least_squares_batch(rng):
    n = 10_000
    x = rng.uniform(-1.0, 1.0, n)
    y = np.cos(3.0 * x) + rng.normal(scale=0.01, size=n)
    interp = fitted(ondrivo.LeastSquaresInterpolator, 8)(x, y)
    c = np.array(interp.get_coefficients())[::-1]  # highest power first
    q = rng.uniform(-1.0, 1.0, 1_000_000)
    names = {"interp": interp, "np": np, "c": c, "q": q}
    return Case(names, "interp(q)", "np.polyval(c, q)",
                [("values", interp(q), np.polyval(c, q), 1e-12, 1e-13)])


# Our gaussian is exp(-(ε·r)²); SciPy's Rbf writes exp(-(r/ε)²), so the same
# kernel takes the reciprocal shape parameter there.
RBF_EPSILON = 50.0


def rbf_data():
    x = np.linspace(0.0, 10.0, 1000)
    return x, np.sin(2.0 * x) + 0.5 * np.cos(7.0 * x)


def rbf_batch(rng):
    x, y = rbf_data()
    interp = fitted(ondrivo.RBFInterpolator, "gaussian", RBF_EPSILON)(x, y)
    peer = Rbf(x, y, function="gaussian", epsilon=1.0 / RBF_EPSILON)
    q = rng.uniform(0.0, 10.0, 100_000)
    names = {"interp": interp, "peer": peer, "q": q}
    return Case(names, "interp(q)", "peer(q)", [("values", interp(q), peer(q), 1e-8, 1e-10)])


def rbf_fit(rng):
    x, y = rbf_data()
    interp = fitted(ondrivo.RBFInterpolator, "gaussian", RBF_EPSILON)(x, y)
    names = {"interp": interp, "Rbf": Rbf, "x": x, "y": y, "eps": 1.0 / RBF_EPSILON}
    q = rng.uniform(0.0, 10.0, 1000)
    peer = Rbf(x, y, function="gaussian", epsilon=1.0 / RBF_EPSILON)
    return Case(names, "interp.fit(x, y)", "Rbf(x, y, function='gaussian', epsilon=eps)",
                [("values", interp(q), peer(q), 1e-8, 1e-10)])


def small_data(rng):
    xp = np.sort(rng.uniform(0.0, 1.0, 100))
    xp[0], xp[-1] = 0.0, 1.0
    return xp, np.sin(6.0 * xp)


def linear_scalar(rng):
    xp, fp = small_data(rng)
    interp = fitted(ondrivo.LinearInterpolator)(xp, fp)
    names = {"interp": interp, "np": np, "xp": xp, "fp": fp}
    return Case(names, "interp(0.5)", "np.interp(0.5, xp, fp)",
                [("value", np.array([interp(0.5)]), np.array([np.interp(0.5, xp, fp)]), 0.0, 0.0)])


def spline_scalar(rng):
    xp, fp = small_data(rng)
    interp = fitted(ondrivo.CubicSplineInterpolator)(xp, fp)
    spline = CubicSpline(xp, fp)
    names = {"interp": interp, "spline": spline}
    return Case(names, "interp(0.5)", "spline(0.5)",
                [("value", np.array([interp(0.5)]), np.array([spline(0.5)]), 1e-12, 1e-14)])


def linear_small_array(rng):
    xp, fp = small_data(rng)
    q10 = np.sort(rng.uniform(0.0, 1.0, 10))
    interp = fitted(ondrivo.LinearInterpolator)(xp, fp)
    names = {"interp": interp, "np": np, "xp": xp, "fp": fp, "q10": q10}
    return Case(names, "interp(q10)", "np.interp(q10, xp, fp)",
                [("values", interp(q10), np.interp(q10, xp, fp), 1e-14, 0.0)])


# ---------------------------------------------------------------------------
# Shape-preserving cubics, the spline's other end conditions and the step
# method: each against the SciPy class that computes the same function. A
# family is (ours: a maker of an unfitted interpolator, the peer: a maker
# from x and y, whether the data must be periodic, the tolerances of the
# value check).


@dataclass
class Family:
    ours: object
    peer: object
    periodic: bool = False
    rtol: float = 1e-11
    atol: float = 1e-12


def family_data(rng, family, n, smooth):
    """n unequal knots and values on them: random in [-1, 1), or a slow
    sine for the fits; the last value repeats the first for a periodic
    family."""
    x = unequal_grid(rng, n)
    y = np.sin(x / 50.0) if smooth else rng.uniform(-1.0, 1.0, n)
    if family.periodic:
        y[-1] = y[0]
    return x, y


def family_batch(family, sort):
    def build(rng):
        x, y = family_data(rng, family, 1000, smooth=False)
        q = rng.uniform(x[0], x[-1], 1_000_000)
        if sort:
            q.sort()
        interp = family.ours()
        interp.fit(x, y)
        peer = family.peer(x, y)
        names = {"interp": interp, "peer": peer, "q": q}
        return Case(names, "interp(q)", "peer(q)",
                    [("values", interp(q), peer(q), family.rtol, family.atol)])

    return build


def family_fit(family):
    def build(rng):
        x, y = family_data(rng, family, 100_000, smooth=True)
        interp = family.ours()
        interp.fit(x, y)
        q = rng.uniform(x[0], x[-1], 10_000)
        names = {"interp": interp, "make_peer": family.peer, "x": x, "y": y}
        return Case(names, "interp.fit(x, y)", "make_peer(x, y)",
                    [("values", interp(q), family.peer(x, y)(q), 1e-9, 1e-12)])

    return build


FAMILIES = {
    "PCHIP": ("scipy PchipInterpolator",
              Family(lambda: ondrivo.PchipInterpolator(), lambda x, y: PchipInterpolator(x, y))),
    "Akima": ("scipy Akima1DInterpolator",
              Family(lambda: ondrivo.AkimaInterpolator(method="akima"),
                     lambda x, y: Akima1DInterpolator(x, y, method="akima"))),
    "makima": ("scipy Akima1D makima",
               Family(lambda: ondrivo.AkimaInterpolator(method="makima"),
                      lambda x, y: Akima1DInterpolator(x, y, method="makima"))),
    "natural spline": ("scipy CubicSpline natural",
                       Family(lambda: ondrivo.CubicSplineInterpolator(bc_type="natural"),
                              lambda x, y: CubicSpline(x, y, bc_type="natural"))),
    "clamped spline": ("scipy CubicSpline clamped",
                       Family(lambda: ondrivo.CubicSplineInterpolator(bc_type="clamped"),
                              lambda x, y: CubicSpline(x, y, bc_type="clamped"))),
    "periodic spline": ("scipy CubicSpline periodic",
                        Family(lambda: ondrivo.CubicSplineInterpolator(bc_type="periodic"),
                               lambda x, y: CubicSpline(x, y, bc_type="periodic"), periodic=True)),
    # The same knot's value on both sides: equal to the last bit. The peer is
    # SciPy's default call, which, like ours, takes x in any order and finds
    # out whether to sort it.
    "step previous": ("scipy interp1d previous",
                      Family(lambda: ondrivo.StepInterpolator(kind="previous"),
                             lambda x, y: interp1d(x, y, kind="previous"), rtol=0.0, atol=0.0)),
}


def family_workloads():
    rows = []
    for name, (peer_title, family) in FAMILIES.items():
        rows += [
            Workload(f"{name}, n=1000, 1e6 random", peer_title, 4, family_batch(family, sort=False)),
            Workload(f"{name}, n=1000, 1e6 sorted", peer_title, 3, family_batch(family, sort=True)),
            Workload(f"{name} fit, n=1e5", peer_title, 2, family_fit(family)),
        ]
    return rows


# ---------------------------------------------------------------------------
# Derivatives: against the peers that differentiate the same function, and
# the batched derivative of each family against its own evaluation of the
# same queries (the ratio is eval's time over the derivative's).


def spline_derivative(rng):
    n, m = 1000, 1_000_000
    x = unequal_grid(rng, n)
    y = rng.uniform(-1.0, 1.0, n)
    q = rng.uniform(x[0], x[-1], m)
    interp = fitted(ondrivo.CubicSplineInterpolator)(x, y)
    spline = CubicSpline(x, y)
    names = {"interp": interp, "spline": spline, "q": q}
    return Case(names, "interp.derivative(q)", "spline(q, 1)",
                [("derivatives", interp.derivative(q), spline(q, 1), 1e-9, 1e-10)])


def hermite_derivative(rng):
    case = hermite_batch(rng)
    interp, peer, q = case.names["interp"], case.names["peer"], case.names["q"]
    return Case(case.names, "interp.derivative(q)", "peer.derivative(q)",
                [("derivatives", interp.derivative(q[:1000]), peer.derivative(q[:1000]), 1e-8, 1e-10)])


def chebyshev_derivative(rng):
    case = chebyshev_batch(rng)
    interp, c, q = case.names["interp"], case.names["c"], case.names["q"]
    names = dict(case.names, chebder=chebyshev.chebder)
    return Case(names, "interp.derivative(q)", "chebval(q, chebder(c))",
                [("derivatives", interp.derivative(q), chebyshev.chebval(q, chebyshev.chebder(c)), 1e-10, 1e-12)])


def derivative_against_eval(values_case):
    """The family of `values_case` (an eval workload's builder): its batched
    first derivative against its eval of the same queries, checked against
    its derivative one query at a time."""

    def build(rng):
        case = values_case(rng)
        interp, q = case.names["interp"], case.names["q"]
        one_by_one = np.array([interp.derivative(float(v)) for v in q[:200]])
        return Case(case.names, "interp.derivative(q)", "interp(q)",
                    [("derivatives", interp.derivative(q[:200]), one_by_one, 0.0, 0.0)])

    return build


OWN_EVAL = "its own eval_many"

WORKLOADS = [
    Workload("linear eval_many, n=1000, 1e6 sorted", "numpy.interp", 3, linear_batch("sorted", 1000, 10**6)),
    Workload("linear, n=1000, 1e6 random, equal x", "numpy.interp", 15, linear_batch("equal", 1000, 10**6)),
    Workload("linear, n=1000, 1e6 random, unequal x", "numpy.interp", 10, linear_batch("unequal", 1000, 10**6)),
    Workload("linear, n=1e6, 1e6 random, unequal x", "numpy.interp", 12, linear_batch("unequal", 10**6, 10**6)),
    Workload("cubic spline, n=1000, 1e6 random", "scipy CubicSpline", 4, spline_batch(sort=False)),
    Workload("cubic spline, n=1000, 1e6 sorted", "scipy CubicSpline", 3, spline_batch(sort=True)),
    Workload("cubic spline fit, n=1e5", "scipy CubicSpline", 2, spline_fit),
    Workload("quadratic, n=1000, 1e6 random", "scipy interp1d quadratic", 3, quadratic_batch),
    Workload("Lagrange, n=30, 1e6 queries", "scipy Barycentric", 3, lagrange_batch),
    Workload("Hermite, 15 points + dy, 1e6 queries", "scipy Krogh", 2, hermite_batch),
    Workload("Newton, n=30, 1e6 queries", "numpy.polyval deg 29", 1, newton_batch),
    Workload("Chebyshev Clenshaw, n=30, 1e6 queries", "numpy chebval", 2, chebyshev_batch),
    Workload("least squares fit, degree 3, 1e6 points", "numpy.polyfit", 3, least_squares_fit),
    Workload("least squares eval, degree 8, 1e6", "numpy.polyval", 1.5, least_squares_batch),
    Workload("RBF gaussian, 1000 centres, 1e5 queries", "scipy Rbf", 20, rbf_batch),
    Workload("RBF gaussian fit, 1000 centres", "scipy Rbf", 1, rbf_fit),
    *family_workloads(),
    Workload("scalar call, linear, n=100", "numpy.interp", 20, linear_scalar),
    Workload("scalar call, cubic spline, n=100", "scipy CubicSpline", 20, spline_scalar),
    Workload("ndarray of 10 queries, linear", "numpy.interp", 6, linear_small_array),
    Workload("cubic spline derivative, n=1000, 1e6 random", "scipy CubicSpline(q, 1)", 1, spline_derivative),
    Workload("Hermite derivative, 15 points + dy, 1e6", "scipy Krogh.derivative", 1, hermite_derivative),
    Workload("Chebyshev derivative, n=30, 1e6 queries", "numpy chebder+chebval", 1, chebyshev_derivative),
    Workload("derivative/eval: linear, 1e6 random", OWN_EVAL, 0.67,
             derivative_against_eval(linear_batch("unequal", 1000, 10**6))),
    Workload("derivative/eval: quadratic, 1e6 random", OWN_EVAL, 0.67, derivative_against_eval(quadratic_batch)),
    Workload("derivative/eval: cubic spline, 1e6 random", OWN_EVAL, 0.67,
             derivative_against_eval(spline_batch(sort=False))),
    Workload("derivative/eval: Hermite, 1e6", OWN_EVAL, 0.67, derivative_against_eval(hermite_batch)),
    Workload("derivative/eval: Lagrange, 1e6", OWN_EVAL, 0.67, derivative_against_eval(lagrange_batch)),
    Workload("derivative/eval: Newton, 1e6", OWN_EVAL, 0.67, derivative_against_eval(newton_batch)),
    Workload("derivative/eval: Chebyshev, 1e6", OWN_EVAL, 0.67, derivative_against_eval(chebyshev_batch)),
    Workload("derivative/eval: least squares, 1e6", OWN_EVAL, 0.67, derivative_against_eval(least_squares_batch)),
    Workload("derivative/eval: RBF gaussian, 1e5", OWN_EVAL, 0.67, derivative_against_eval(rbf_batch)),
]

# ---------------------------------------------------------------------------
# Timing


def calls_for(timer, least_seconds):
    """How many calls one repetition makes so that it lasts at least
    `least_seconds` (one call when a single call already does)."""
    once = timer.timeit(1)
    if once >= least_seconds:
        return 1, once
    number = 1
    while True:
        number *= 10
        took = timer.timeit(number)
        if took >= least_seconds / 5 or number >= 10**7:
            return max(1, math.ceil(number * least_seconds / max(took, 1e-9))), took / number


def race(names, ours, peer, repeats, least_seconds):
    """Median seconds per call of ours and of peer, in alternating
    repetitions whose order flips each time."""
    timers = {"ours": timeit.Timer(ours, globals=names), "peer": timeit.Timer(peer, globals=names)}
    numbers = {key: calls_for(timer, least_seconds)[0] for key, timer in timers.items()}
    runs = {"ours": [], "peer": []}
    for r in range(repeats):
        for key in ("ours", "peer") if r % 2 == 0 else ("peer", "ours"):
            runs[key].append(timers[key].timeit(numbers[key]) / numbers[key])
    return statistics.median(runs["ours"]), statistics.median(runs["peer"])


def check(case, title):
    for what, ours, peer, rtol, atol in case.checks:
        ours, peer = np.asarray(ours, dtype=float), np.asarray(peer, dtype=float)
        if ours.shape != peer.shape or not np.allclose(ours, peer, rtol=rtol, atol=atol, equal_nan=True):
            worst = np.max(np.abs(ours - peer)) if ours.shape == peer.shape else "shape"
            sys.exit(f"compare: {title}: {what} differ from the peer's (largest difference {worst}); nothing timed")


def seconds_text(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"


@dataclass
class Row:
    title: str
    peer_title: str
    target: float
    ours: float
    peer: float

    @property
    def ratio(self):
        return self.peer / self.ours

    @property
    def met(self):
        return self.ratio >= self.target


def run_workloads(args):
    rows = []
    repeats = 3 if args.quick else 7
    least = 0.02 if args.quick else 0.1
    chosen = [w for w in WORKLOADS if not args.only or any(s in w.title for s in args.only)]
    for workload in chosen:
        rng = np.random.default_rng(0)
        case = workload.build(rng)
        check(case, workload.title)
        ours, peer = race(case.names, case.ours, case.peer, repeats, least)
        row = Row(workload.title, workload.peer_title, workload.target, ours, peer)
        rows.append(row)
        print(row_text(row), flush=True)
    return rows


HEADER = f"{'workload':<42}{'peer':<26}{'ondrivo':>10}{'peer':>10}{'ratio':>8}{'target':>8}"


def row_text(row):
    mark = "" if row.met else "  below target"
    return (f"{row.title:<42}{row.peer_title:<26}{seconds_text(row.ours):>10}{seconds_text(row.peer):>10}"
            f"{row.ratio:>8.1f}{'>= ' + format(row.target, 'g'):>8}{mark}")


def markdown(rows, bound, bound_queries):
    lines = ["| workload | peer | ondrivo | peer | ratio | target |", "|---|---|---:|---:|---:|---:|"]
    for row in rows:
        mark = "" if row.met else " (below)"
        lines.append(f"| {row.title} | {row.peer_title} | {seconds_text(row.ours)} | {seconds_text(row.peer)} "
                     f"| {row.ratio:.1f}{mark} | ≥ {row.target:g} |")
    if bound is not None:
        lines.append("")
        lines.append(f"Linear sorted eval_many on {bound_queries:.0e} queries takes {bound:.2f} times as long as "
                     "numpy.copyto of the same array into a preallocated one (aim: at most 2).")
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# The memory-bandwidth bound


def c_interface():
    """The C interface, which the module carries: eval_many into a buffer
    of the caller's, without the new array of __call__."""
    lib = ctypes.CDLL(ondrivo.__file__)
    doubles = ctypes.POINTER(ctypes.c_double)
    lib.ondrivo_linear_create.restype = ctypes.c_void_p
    lib.ondrivo_linear_destroy.argtypes = [ctypes.c_void_p]
    for name in ("ondrivo_linear_fit", "ondrivo_linear_eval_many"):
        getattr(lib, name).argtypes = [ctypes.c_void_p, doubles, ctypes.c_size_t, doubles, ctypes.c_size_t]
    return lib, doubles


def bandwidth_bound(args):
    m = 10**6 if args.quick else 10**7
    rng = np.random.default_rng(0)
    x = unequal_grid(rng, 1000)
    y = rng.uniform(-1.0, 1.0, x.size)
    q = np.sort(rng.uniform(x[0] - 1.0, x[-1] + 1.0, m))
    out = np.empty_like(q)
    lib, doubles = c_interface()
    handle = lib.ondrivo_linear_create()
    try:
        ptr = lambda a: a.ctypes.data_as(doubles)  # noqa: E731
        if lib.ondrivo_linear_fit(handle, ptr(x), x.size, ptr(y), y.size) != 0:
            sys.exit("compare: the C interface refused the fit")
        lib.ondrivo_linear_eval_many(handle, ptr(q), m, ptr(out), m)
        interp = fitted(ondrivo.LinearInterpolator)(x, y)
        if not np.array_equal(out, interp(q)):
            sys.exit("compare: eval_many through the C interface differs from __call__")
        q_ptr, out_ptr = ptr(q), ptr(out)
        names = {"lib": lib, "h": handle, "q": q_ptr, "o": out_ptr, "m": m, "np": np, "dst": np.empty_like(q),
                 "src": q, "interp": interp, "qa": q}
        repeats = 5 if args.quick else 9
        ours, copy = race(names, "lib.ondrivo_linear_eval_many(h, q, m, o, m)", "np.copyto(dst, src)", repeats, 0.05)
        call, _ = race(names, "interp(qa)", "np.copyto(dst, src)", repeats, 0.05)
    finally:
        lib.ondrivo_linear_destroy(handle)
    print(f"\nlinear sorted eval_many, n=1000, {m:.0e} queries, into a preallocated array: "
          f"{seconds_text(ours)}; numpy.copyto: {seconds_text(copy)}; "
          f"ratio {ours / copy:.2f} (aim: <= 2)")
    print(f"  the same through __call__, which also allocates the result: {seconds_text(call)} "
          f"({call / copy:.2f} x copyto)")
    return ours / copy, m


# ---------------------------------------------------------------------------
# Scaling sweep


def sweep_series():
    """(label, stated cost per query, maker(rng, n, m) -> (callable, m))"""

    def linear(kind):
        def make(rng, n, m):
            x = np.arange(float(n)) if kind == "equal" else unequal_grid(rng, n)
            q = rng.uniform(x[0], x[-1], m)
            if kind == "sorted":
                q.sort()
            interp = fitted(ondrivo.LinearInterpolator)(x, rng.uniform(-1.0, 1.0, n))
            return lambda: interp(q)

        return make

    def piecewise(cls, sort=False):
        def make(rng, n, m):
            x = unequal_grid(rng, n)
            q = rng.uniform(x[0], x[-1], m)
            if sort:
                q.sort()
            interp = fitted(cls)(x, rng.uniform(-1.0, 1.0, n))
            return lambda: interp(q)

        return make

    def global_poly(cls):
        def make(rng, n, m):
            x = chebyshev_points(n)
            q = rng.uniform(-1.0, 1.0, m)
            interp = fitted(cls)(x, np.sin(3.0 * x))
            return lambda: interp(q)

        return make

    return [
        ("linear sorted", "O(1 + n/m)", linear("sorted")),
        ("linear random, equal x", "O(1)", linear("equal")),
        ("linear random, unequal x", "O(log n)", linear("unequal")),
        ("quadratic random", "O(log n)", piecewise(ondrivo.QuadraticInterpolator)),
        ("cubic spline random", "O(log n)", piecewise(ondrivo.CubicSplineInterpolator)),
        ("cubic spline sorted", "O(1 + n/m)", piecewise(ondrivo.CubicSplineInterpolator, sort=True)),
        ("Newton random", "O(n)", global_poly(ondrivo.NewtonInterpolator)),
    ]


def per_query_ns(make, rng, n, m, repeats):
    run = make(rng, n, m)
    timer = timeit.Timer(run)
    number, _ = calls_for(timer, 0.01)
    return min(timer.timeit(number) / number for _ in range(repeats)) / m * 1e9


def slope(points):
    (n0, t0), (n1, t1) = points[-2], points[-1]
    return math.log(t1 / t0) / math.log(n1 / n0)


def scaling_sweep(args):
    repeats = 3
    knots = [10, 100, 1000, 10**4, 10**5] + ([] if args.quick else [10**6])
    batch_sizes = [10, 100, 1000, 10**4, 10**5] + ([] if args.quick else [10**6, 10**7])
    m_fixed = 10**5 if args.quick else 10**6
    results = {"knots": {}, "batch": {}}
    print(f"\nscaling: ns per query as n grows (batch {m_fixed:.0e}), and as the batch grows (n = 1000)")
    head = f"{'series':<28}{'stated':<12}" + "".join(f"{f'n={n:.0e}':>10}" for n in knots) + f"{'slope':>8}"
    print(head)
    for label, stated, make in sweep_series():
        rng = np.random.default_rng(1)
        sizes = [n for n in knots if not (label.startswith("Newton") and n > 100)]
        points = [(n, per_query_ns(make, rng, n, m_fixed, repeats)) for n in sizes]
        results["knots"][label] = points
        cells = "".join(f"{t:>10.2f}" for _, t in points) + " " * 10 * (len(knots) - len(points))
        print(f"{label:<28}{stated:<12}{cells}{slope(points):>8.2f}", flush=True)
    head = f"{'series':<28}{'':<12}" + "".join(f"{f'm={m:.0e}':>10}" for m in batch_sizes) + f"{'slope':>8}"
    print(head)
    for label, stated, make in sweep_series():
        rng = np.random.default_rng(2)
        points = [(m, per_query_ns(make, rng, 1000 if not label.startswith("Newton") else 30, m, repeats))
                  for m in batch_sizes]
        results["batch"][label] = points
        cells = "".join(f"{t:>10.2f}" for _, t in points)
        print(f"{label:<28}{'':<12}{cells}{slope(points):>8.2f}", flush=True)
    print("slope: the log-log slope of the last step; 0 is a constant cost per query "
          "(Newton's n stops at 100, its batch sweep uses n = 30)")
    return results


# ---------------------------------------------------------------------------
# Plot


def plot(rows, sweep, path):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print(f"\nMatplotlib is not installed: no {path}")
        return
    fig, (bars, knots, batch) = plt.subplots(1, 3, figsize=(18, 6.5), gridspec_kw={"width_ratios": [2.2, 1, 1]})
    positions = np.arange(len(rows))
    colours = ["tab:green" if row.met else "tab:red" for row in rows]
    bars.barh(positions, [row.ratio for row in rows], color=colours)
    bars.scatter([row.target for row in rows], positions, marker="|", s=300, color="black", label="target",
                 zorder=3)
    bars.set_yticks(positions, [f"{row.title}\nvs {row.peer_title}" for row in rows], fontsize=7)
    bars.invert_yaxis()
    bars.set_xscale("log")
    bars.axvline(1.0, color="grey", lw=0.8)
    bars.set_xlabel("ondrivo throughput / peer throughput (log)")
    bars.set_title("ratio against the peer (green: target met)")
    bars.legend(loc="lower right")
    for ax, key, xlabel in ((knots, "knots", "n (points)"), (batch, "batch", "queries per call")):
        for label, points in sweep[key].items():
            ax.loglog([p for p, _ in points], [t for _, t in points], marker="o", label=label)
        ax.set_xlabel(xlabel)
        ax.set_ylabel("ns per query")
        ax.grid(True, which="both", lw=0.3)
    knots.set_title("scaling with n")
    batch.set_title("scaling with the batch")
    batch.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    print(f"\nwrote {path}")


# ---------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="fewer repetitions and a smaller sweep")
    parser.add_argument("--only", nargs="*", help="run only the workloads whose title contains one of these")
    parser.add_argument("--no-sweep", action="store_true", help="skip the scaling sweep")
    parser.add_argument("--out", default=".", help="folder for bench.png and bench.md (make bench: bench/)")
    args = parser.parse_args()

    blas = {k: os.environ[k] for k in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE") if k in os.environ}
    print(f"ondrivo against numpy {np.__version__} and scipy {scipy.__version__}, Python "
          f"{platform.python_version()}, {platform.machine()}" + (f"; set: {blas}" if blas else ""))
    print("ratio: peer time / ondrivo time for the same work (median of alternating repetitions)\n")
    print(HEADER)
    rows = run_workloads(args)
    bound, bound_queries = (None, None) if args.only else bandwidth_bound(args)
    sweep = None if (args.no_sweep or args.only) else scaling_sweep(args)

    table = markdown(rows, bound, bound_queries)
    print("\n" + table)
    missed = [row.title for row in rows if not row.met]
    print(f"\n{len(rows) - len(missed)} of {len(rows)} targets met" + (f"; below: {', '.join(missed)}" if missed else ""))
    if not args.only:
        with open(os.path.join(args.out, "bench.md"), "w", encoding="utf-8") as f:
            f.write(table + "\n")
        if sweep is not None:
            plot(rows, sweep, os.path.join(args.out, "bench.png"))


if __name__ == "__main__":
    main()
