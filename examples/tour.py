"""A tour of ondrivo: every method fitted to one data set of a known
function, a table of their errors and timings, a table of their first
derivatives and integrals against the function's, and pictures of the
interpolants and of their first derivatives over the data. Then two shapes
the smooth spline gets wrong: monotone data with a step, where the
not-a-knot spline overshoots and PCHIP, makima and Steffen do not, and a
periodic sample, where only the periodic spline joins its ends smoothly.

    python examples/tour.py [--output tour.png]

The derivatives' picture goes beside the first, as tour_derivatives.png,
and the shapes' as tour_shapes.png.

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
    """(label, interpolator, its fit, the abscissae it is fitted at) for
    every method, fitted to the same function."""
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
        ("PchipInterpolator()", ondrivo.PchipInterpolator(), lambda i: i.fit(x, y), x),
        ("AkimaInterpolator()", ondrivo.AkimaInterpolator(), lambda i: i.fit(x, y), x),
        ("AkimaInterpolator(method='makima')", ondrivo.AkimaInterpolator(method="makima"), lambda i: i.fit(x, y), x),
        ("SteffenInterpolator()", ondrivo.SteffenInterpolator(), lambda i: i.fit(x, y), x),
        ("StepInterpolator(kind='nearest')", ondrivo.StepInterpolator(kind="nearest"), lambda i: i.fit(x, y), x),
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


def name_of(label):
    """The class of a table label, with its quoted argument where it has one:
    "AkimaInterpolator(method='makima')" -> "AkimaInterpolator makima"."""
    name, _, rest = label.partition("(")
    value = rest.partition("='")[2].partition("'")[0]
    return f"{name} {value}" if value else name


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
    print(f"  {'method':<34} {'max |error| of derivative':>26} {'integral error':>15}")
    errors = []
    for label, interp, _, _ in table:
        error = max_error(interp.derivative(grid), slopes)
        errors.append(error)
        area = interp.integrate(A, B) - integral_of_f(A, B)
        print(f"  {name_of(label):<34} {error:>26.1e} {area:>15.1e}")
    return errors


PANEL_COLUMNS = 4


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
    rows = -(-len(table) // PANEL_COLUMNS)
    figure, axes = plt.subplots(rows, PANEL_COLUMNS, figsize=(3.5 * PANEL_COLUMNS, 2.5 * rows), sharex=True,
                                sharey=True)
    for index, panel in enumerate(axes.flat[len(table):], len(table)):
        panel.set_visible(False)  # the last row's spare panels; the one above shows the x axis
        axes.flat[index - PANEL_COLUMNS].xaxis.set_tick_params(labelbottom=True)
    for panel, (label, interp, _, fitted_at), error in zip(axes.flat, table, errors):
        panel.plot(fine, truth, color="0.6", linewidth=3, label=curve[1])
        panel.plot(fine, curve[2](interp, fine), color="tab:blue", linewidth=1.5, label=curve[3])
        if with_data:
            panel.plot(fitted_at, [f(t) for t in fitted_at], "o", color="tab:red", markersize=4, label="data")
        panel.set_title(f"{name_of(label)}\nmax |error| {error:.1e}", fontsize=10)
        panel.set_ylim(*ylim)
        panel.grid(alpha=0.3)
    axes.flat[0].legend(loc="upper left", fontsize=8)
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return True


def draw(path, table, errors):
    """The interpolants over the data."""
    return plot_panels(
        path, table, errors, (f, "f", lambda interp, t: interp(t), "interpolant"),
        f"ondrivo: {len(table)} interpolants of {FUNCTION_TEXT} from {SAMPLES} samples on [{A:g}, {B:g}]",
        (-0.3, 1.3), True)


def draw_derivatives(path, table, errors):
    """Their first derivatives against f'."""
    return plot_panels(
        path, table, errors, (df, "f'", lambda interp, t: interp.derivative(t), "derivative"),
        f"ondrivo: the {len(table)} interpolants' first derivatives against f' = {DERIVATIVE_TEXT}", (-4.5, 4.5),
        False)


def beside(path, what):
    """tour.png -> tour_<what>.png, beside it."""
    stem, dot, suffix = path.rpartition(".")
    return f"{stem}_{what}.{suffix}" if dot and "/" not in suffix else f"{path}_{what}"


# ---------------------------------------------------------------------------
# Two shapes: monotone data with a step, and one period of a periodic
# function repeated.

STEP_Y = [0.0, 0.0, 0.0, 0.05, 0.1, 0.1, 0.1, 1.9, 1.9, 1.9, 1.95, 2.0, 2.0, 2.0]
STEP_X = [float(i) for i in range(len(STEP_Y))]
PERIOD = 2.0 * math.pi
PERIOD_SAMPLES = 6  # both ends included: 5 intervals
PERIODS = 3
PERIODIC_TEXT = "g(t) = exp(sin(t - 1))"


def g(t):
    return math.exp(math.sin(t - 1.0))


def step_methods():
    """(label, interpolator) fitted to the monotone data with a step."""
    table = [
        ("CubicSplineInterpolator(bc_type='not-a-knot')", ondrivo.CubicSplineInterpolator(bc_type="not-a-knot")),
        ("PchipInterpolator()", ondrivo.PchipInterpolator()),
        ("AkimaInterpolator(method='makima')", ondrivo.AkimaInterpolator(method="makima")),
        ("SteffenInterpolator()", ondrivo.SteffenInterpolator()),
        ("StepInterpolator(kind='previous')", ondrivo.StepInterpolator(kind="previous")),
    ]
    for _, interp in table:
        interp.fit(STEP_X, STEP_Y)
    return table


def periodic_sample():
    t = [PERIOD * i / (PERIOD_SAMPLES - 1) for i in range(PERIOD_SAMPLES)]
    y = [g(v) for v in t]
    y[-1] = y[0]  # a periodic spline wants the same value at both ends, to the last bit
    return t, y


def periodic_methods():
    """(label, interpolator) fitted to one period of g."""
    t, y = periodic_sample()
    table = [
        ("CubicSplineInterpolator(bc_type='periodic')", ondrivo.CubicSplineInterpolator(bc_type="periodic")),
        ("CubicSplineInterpolator(bc_type='not-a-knot')", ondrivo.CubicSplineInterpolator(bc_type="not-a-knot")),
    ]
    for _, interp in table:
        interp.fit(t, y)
    return table


def show_shapes(steps, periodic):
    """The range and monotonicity of each interpolant of the step data, and
    how each spline of one period meets itself at the period's ends."""
    fine = [STEP_X[0] + (STEP_X[-1] - STEP_X[0]) * i / 2000 for i in range(2001)]
    print(f"\nMonotone data with a step: {len(STEP_X)} points rising from {STEP_Y[0]:g} to {STEP_Y[-1]:g}; "
          f"each interpolant over [{STEP_X[0]:g}, {STEP_X[-1]:g}]:")
    print(f"  {'method':<46} {'lowest':>8} {'highest':>8} {'monotone':>9}")
    for label, interp in steps:
        values = list(interp(fine))
        rising = all(b >= a - 1e-12 for a, b in zip(values, values[1:]))  # up to rounding
        print(f"  {label:<46} {min(values):>8.3f} {max(values):>8.3f} {'yes' if rising else 'no':>9}")
    print(f"\nOne period of {PERIODIC_TEXT} from {PERIOD_SAMPLES} samples, repeated: what each spline's")
    print("first and second derivatives jump by where one period meets the next, and its error:")
    print(f"  {'method':<46} {'slope jump':>11} {'curvature jump':>15} {'max |error|':>12}")
    one_period = [PERIOD * i / 2000 for i in range(2001)]
    for label, interp in periodic:
        slope = interp.derivative(PERIOD) - interp.derivative(0.0)
        curvature = interp.derivative(PERIOD, order=2) - interp.derivative(0.0, order=2)
        error = max(abs(v - g(q)) for v, q in zip(interp(one_period), one_period))
        print(f"  {label:<46} {slope:>11.1e} {curvature:>15.1e} {error:>12.1e}")


def draw_shapes(path, steps, periodic):
    """The step data's interpolants, and the two splines of one period over
    three; False when Matplotlib is missing."""
    try:
        import matplotlib
    except ImportError:
        return False
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 4.5))
    fine = [STEP_X[0] + (STEP_X[-1] - STEP_X[0]) * i / 800 for i in range(801)]
    styles = ["--", "-", "-", "-", "-"]
    for (label, interp), style in zip(steps, styles):
        left.plot(fine, list(interp(fine)), style, linewidth=1.5, label=name_of(label))
    left.plot(STEP_X, STEP_Y, "o", color="black", markersize=4, label="data")
    left.set_title("monotone data with a step: the not-a-knot spline overshoots", fontsize=10)
    left.legend(loc="upper left", fontsize=8)
    left.grid(alpha=0.3)

    # Queries over three periods, each taken back into the first.
    span = [PERIODS * PERIOD * i / 1200 for i in range(1201)]
    wrapped = [math.fmod(v, PERIOD) for v in span]
    right.plot(span, [g(v) for v in span], color="0.6", linewidth=3, label="g")
    for (label, interp), colour in zip(periodic, ("tab:blue", "tab:red")):
        right.plot(span, list(interp(wrapped)), color=colour, linewidth=1.5, label=name_of(label))
    t, y = periodic_sample()
    for k in range(PERIODS):
        right.plot([v + k * PERIOD for v in t], y, "o", color="black", markersize=3, label="data" if k == 0 else None)
        if k:
            right.axvline(k * PERIOD, color="0.4", linestyle=":", linewidth=1)
    right.set_title(f"one period of {PERIODIC_TEXT}, repeated: the seams", fontsize=10)
    right.set_ylim(0.2, 3.4)
    right.legend(loc="upper center", ncol=2, fontsize=8)
    right.grid(alpha=0.3)
    figure.suptitle("ondrivo: shape-preserving cubics and the periodic spline")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return True


def main(argv=None):
    parser = argparse.ArgumentParser(description="Fit every method to one function and compare them.")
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

    steps, periodic = step_methods(), periodic_methods()
    show_shapes(steps, periodic)

    print("\nWhat a call returns (the cubic spline above):")
    show_results(table[2][1])

    print()
    if draw(args.output, table, errors):
        print(f"Wrote {args.output}: the {len(table)} interpolants over the data.")
        second = beside(args.output, "derivatives")
        draw_derivatives(second, table, derivative_errors)
        print(f"Wrote {second}: their first derivatives against f'.")
        third = beside(args.output, "shapes")
        draw_shapes(third, steps, periodic)
        print(f"Wrote {third}: the step data's interpolants and the periodic spline.")
    else:
        print("No picture: Matplotlib is not installed. To draw it, install the plot extra:")
        print('  pip install "ondrivo[plot]"   (from a checkout: pip install ".[plot]", or make demo)')
    return 0


if __name__ == "__main__":
    sys.exit(main())
