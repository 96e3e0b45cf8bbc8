"""A tour of ondrivo: the nine methods fitted to one data set of a known
function, a table of their errors and timings, a table of their first
derivatives and integrals against the function's, and pictures of the nine
interpolants and of their first derivatives over the data.

    python examples/tour.py [--output tour.png]

The derivatives' picture goes beside the first, as tour_derivatives.png.

NumPy is used when it is installed (an array in, an array out); without it
the same values come back as lists. The picture needs Matplotlib
(pip install "ondrivo[plot]"); without it the tour prints the table and says
how to get the picture.
"""

import argparse
import math
import sys
import time

import ondrivo

try:
    import numpy as np
except ImportError:
    np = None

# The data: Runge's function, smooth but hard for one polynomial through
# equally spaced points.
A, B = -1.0, 1.0
SAMPLES = 13
FUNCTION_TEXT = "f(x) = 1/(1 + 9x^2)"
DERIVATIVE_TEXT = "-18x/(1 + 9x^2)^2"


def f(x):
    return 1.0 / (1.0 + 9.0 * x * x)


def df(x):
    return -18.0 * x / ((1.0 + 9.0 * x * x) ** 2)


def points(count):
    """count equally spaced abscissae over [A, B], both ends included."""
    return [A + (B - A) * i / (count - 1) for i in range(count)]


def methods(x, y, dy):
    """(label, interpolator, its fit, the abscissae it is fitted at) for the
    nine methods, fitted to the same function."""
    cheb = ondrivo.ChebyshevInterpolator(SAMPLES, A, B)
    nodes = cheb.get_nodes()
    at_nodes = [f(t) for t in nodes]
    table = [
        ("LinearInterpolator()", ondrivo.LinearInterpolator(), lambda i: i.fit(x, y), x),
        ("QuadraticInterpolator()", ondrivo.QuadraticInterpolator(), lambda i: i.fit(x, y), x),
        ("CubicSplineInterpolator()", ondrivo.CubicSplineInterpolator(), lambda i: i.fit(x, y), x),
        ("HermiteInterpolator()  [+ f']", ondrivo.HermiteInterpolator(), lambda i: i.fit(x, y, dy), x),
        ("LagrangeInterpolator()", ondrivo.LagrangeInterpolator(), lambda i: i.fit(x, y), x),
        ("NewtonInterpolator()", ondrivo.NewtonInterpolator(), lambda i: i.fit(x, y), x),
        (f"ChebyshevInterpolator({SAMPLES}, -1, 1)", cheb, lambda i: i.fit(at_nodes), nodes),
        ("LeastSquaresInterpolator(6)", ondrivo.LeastSquaresInterpolator(6), lambda i: i.fit(x, y), x),
        ("RBFInterpolator('gaussian', 3.0)", ondrivo.RBFInterpolator("gaussian", 3.0), lambda i: i.fit(x, y), x),
    ]
    for _, interp, fit, _ in table:
        fit(interp)
    return table


def best_time_ns(call, repeat=5, number=1):
    """The fastest of `repeat` runs of `number` calls, per call, in ns."""
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter_ns()
        for _ in range(number):
            call()
        best = min(best, time.perf_counter_ns() - start)
    return best / number


def max_error(values, truth):
    if np is not None:
        return float(np.max(np.abs(values - truth)))
    return max(abs(v - t) for v, t in zip(values, truth))


def show_results(interp):
    """What a call gives back for each kind of argument, and a failure."""
    print(f"  interp(0.4)           -> {interp(0.4)!r}   (a float)")
    print(f"  interp([0.0, 0.4])    -> {interp([0.0, 0.4])!r}   (a list)")
    if np is not None:
        values = interp(np.array([0.0, 0.4]))
        print(f"  interp(np.array(...)) -> {type(values).__name__} of {values.dtype}: {values}")
    try:
        ondrivo.CubicSplineInterpolator()(0.5)
    except ValueError as error:
        print(f"  before fit: ValueError: {error}")
    try:
        interp.fit([0.0, 1.0, 0.5], [1.0, 2.0, 3.0])
    except ValueError as error:
        print(f"  unsorted x: ValueError: {error} (and the earlier fit stays)")


def integral_of_f(a, b):
    """The integral of f from a to b: (atan(3b) - atan(3a)) / 3."""
    return (math.atan(3.0 * b) - math.atan(3.0 * a)) / 3.0


def show_calculus(table, grid, slopes):
    """Each method's first derivative against f' over the grid, and its
    integral over [A, B] against f's."""
    print(f"\nFirst derivatives against f' = {DERIVATIVE_TEXT}, and integrals over [{A:g}, {B:g}]")
    print(f"(exactly {integral_of_f(A, B):.6f}):")
    print(f"  {'method':<26} {'max |error| of derivative':>26} {'integral error':>15}")
    errors = []
    for label, interp, _, _ in table:
        error = max_error(interp.derivative(grid), slopes)
        errors.append(error)
        area = interp.integrate(A, B) - integral_of_f(A, B)
        print(f"  {label.split('(')[0]:<26} {error:>26.1e} {area:>15.1e}")
    return errors


def plot_panels(path, table, errors, curve, title, ylim, with_data):
    """One panel per method: the function's curve in grey, the method's in
    blue; False when Matplotlib is missing."""
    try:
        import matplotlib
    except ImportError:
        return False
    matplotlib.use("Agg")  # draws into the file, no window needed
    import matplotlib.pyplot as plt

    fine = points(801)
    truth = [curve[0](t) for t in fine]
    figure, axes = plt.subplots(3, 3, figsize=(12, 9), sharex=True, sharey=True)
    for panel, (label, interp, _, fitted_at), error in zip(axes.flat, table, errors):
        panel.plot(fine, truth, color="0.6", linewidth=3, label=curve[1])
        panel.plot(fine, curve[2](interp, fine), color="tab:blue", linewidth=1.5, label=curve[3])
        if with_data:
            panel.plot(fitted_at, [f(t) for t in fitted_at], "o", color="tab:red", markersize=4, label="data")
        panel.set_title(f"{label.split('(')[0]}\nmax |error| {error:.1e}", fontsize=10)
        panel.set_ylim(*ylim)
        panel.grid(alpha=0.3)
    axes.flat[0].legend(loc="upper left", fontsize=8)
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return True


def draw(path, table, errors):
    """The nine interpolants over the data."""
    return plot_panels(
        path, table, errors, (f, "f", lambda interp, t: interp(t), "interpolant"),
        f"ondrivo: nine interpolants of {FUNCTION_TEXT} from {SAMPLES} samples on [{A:g}, {B:g}]", (-0.3, 1.3), True)


def draw_derivatives(path, table, errors):
    """The nine first derivatives against f'."""
    return plot_panels(
        path, table, errors, (df, "f'", lambda interp, t: interp.derivative(t), "derivative"),
        f"ondrivo: the nine interpolants' first derivatives against f' = {DERIVATIVE_TEXT}", (-4.5, 4.5), False)


def derivatives_path(path):
    """tour.png -> tour_derivatives.png, beside it."""
    stem, dot, suffix = path.rpartition(".")
    return f"{stem}_derivatives.{suffix}" if dot and "/" not in suffix else f"{path}_derivatives"


def main(argv=None):
    parser = argparse.ArgumentParser(description="Fit the nine methods to one function and compare them.")
    parser.add_argument("--output", default="tour.png", help="where to write the picture (default: tour.png)")
    args = parser.parse_args(argv)

    x = points(SAMPLES)
    y = [f(t) for t in x]
    dy = [df(t) for t in x]
    grid = points(100_001)
    truth = [f(t) for t in grid]
    if np is not None:
        grid, truth = np.array(grid), np.array(truth)
    kind = "a NumPy array" if np is not None else "a list (NumPy is not installed)"

    print(f"ondrivo tour: {FUNCTION_TEXT} on [{A:g}, {B:g}] from {SAMPLES} equally spaced samples")
    print(f"(Chebyshev samples f at its own {SAMPLES} nodes; Hermite also gets f' at the samples).")
    print(f"Errors over {len(grid)} equally spaced points, passed as {kind}; times are the best of 5.\n")
    print(f"{'method':<36} {'max |error|':>11} {'fit [us]':>9} {'eval [ns/point]':>16}")
    table = methods(x, y, dy)
    errors = []
    for label, interp, fit, _ in table:
        error = max_error(interp(grid), truth)
        errors.append(error)
        fit_ns = best_time_ns(lambda: fit(interp), number=100)
        eval_ns = best_time_ns(lambda: interp(grid)) / len(grid)
        print(f"{label:<36} {error:>11.1e} {fit_ns / 1000:>9.2f} {eval_ns:>16.1f}")

    slopes = [df(t) for t in grid]
    if np is not None:
        slopes = np.array(slopes)
    derivative_errors = show_calculus(table, grid, slopes)

    print("\nWhat a call returns (the cubic spline above):")
    show_results(table[2][1])

    print()
    if draw(args.output, table, errors):
        print(f"Wrote {args.output}: the nine interpolants over the data.")
        second = derivatives_path(args.output)
        draw_derivatives(second, table, derivative_errors)
        print(f"Wrote {second}: their first derivatives against f'.")
    else:
        print("No picture: Matplotlib is not installed. To draw it, install the plot extra:")
        print('  pip install "ondrivo[plot]"   (from a checkout: pip install ".[plot]", or make demo)')
    return 0


if __name__ == "__main__":
    sys.exit(main())
