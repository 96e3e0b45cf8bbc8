"""Writes the seed corpus of the C-interface fuzz target (corpus/).

Each seed is a short program in the target's input format: per family a
create, a fit on plain data, evaluations, derivatives and integrals, a
failing fit and the family's extras, so that fuzzing starts from inputs that reach every function.
"""
import pathlib

CREATE, DESTROY, FIT, EVAL, EVAL_MANY, UPDATE_Y, ADD_POINT, WEIGHTS, COUNT, LAST_ERROR = range(10)
DERIVATIVE, DERIVATIVE_MANY, INTEGRATE = range(10, 13)
FAMILIES = ["linear", "quadratic", "cubic_spline", "hermite", "lagrange", "newton", "chebyshev", "least_squares", "rbf",
            "pchip", "akima", "steffen", "step"]


def small(v):
    """A value in [-8, 7.75] in steps of 1/4, as one byte."""
    return bytes([int(v * 4) + 32])


def values(vs, mode=0):
    return bytes([mode]) + b"".join(small(v) for v in vs)


def spaced(n_start, step):
    return bytes([3]) + small(n_start) + small(step)


def fit(family, xs, ys, dys=None):
    out = bytes([FIT, family, 1, len(xs)]) + values(xs) + values(ys)
    return out + values(dys if dys is not None else xs)


def spline_ends(left_kind, left_value, right_kind, right_value):
    """The create of a spline with these end conditions (kinds -1 to 4)."""
    f = FAMILIES.index("cubic_spline")
    return bytes([CREATE, f, 128, left_kind + 1]) + small(left_value) + bytes([right_kind + 1]) + small(right_value)


def program(family, create=None, ys=(1, -1, 2, 0.5, 3)):
    f = FAMILIES.index(family)
    out = bytearray()
    if create is not None:
        out += create
        out += fit(f, [0, 1, 2, 3.5, 5], list(ys), [0.5, -1, 0, 2, 1])
    elif family == "chebyshev":
        out += bytes([CREATE, f, 5]) + small(-1) + small(2) + bytes([1])
        out += bytes([FIT, f, 1, 5]) + values([0, 0, 0, 0, 0]) + values([1, -1, 0.5, 2, 0]) + values([0] * 5)
    else:
        if family == "least_squares":
            out += bytes([CREATE, f, 2])
        elif family == "rbf":
            out += bytes([CREATE, f, 0]) + small(1)
        elif family == "cubic_spline":
            out += bytes([CREATE, f, 0])  # the default, not-a-knot
        elif family == "akima":
            out += bytes([CREATE, f, 2])  # method 1, makima
        elif family == "step":
            out += bytes([CREATE, f, 3])  # kind 2, nearest
        else:
            out += bytes([CREATE, f])
        out += fit(f, [0, 1, 2, 3.5, 5], [1, -1, 2, 0.5, 3], [0.5, -1, 0, 2, 1])
    out += bytes([EVAL, f]) + small(0.5) + b"\x01"
    out += bytes([EVAL_MANY, f, 4]) + values([-1, 0.25, 1.5, 3]) + b"\x03"
    out += bytes([EVAL_MANY, f, 6]) + spaced(-1, 0.75) + b"\x03"
    for order in (0, 1, 2, 4):
        out += bytes([DERIVATIVE, f, order]) + small(0.5) + b"\x01"
        out += bytes([DERIVATIVE_MANY, f, order, 6]) + values([-1, 0, 0.25, 1, 1.5, 3], mode=1) + b"\x03"
    out += bytes([DERIVATIVE_MANY, f, 1, 5]) + values([3, -1, 0.25, 1.5, 0]) + b"\x03"
    out += bytes([INTEGRATE, f]) + small(-0.5) + small(1.75) + b"\x01"
    out += bytes([INTEGRATE, f]) + small(1.75) + small(-0.5) + b"\x01"
    out += fit(f, [1, 1, 2], [0, 1, 2])  # repeated abscissae
    out += bytes([EVAL, f]) + small(7.5) + b"\x01"
    out += bytes([DERIVATIVE, f, 1]) + small(7.5) + b"\x01"
    out += bytes([INTEGRATE, f]) + small(0) + small(7.5) + b"\x01"
    out += bytes([LAST_ERROR, f, 7])
    if family == "lagrange":
        out += bytes([ADD_POINT, f]) + small(2.5) + small(1)
        out += bytes([ADD_POINT, f]) + small(1) + small(1)
        out += bytes([UPDATE_Y, f, 6]) + values([1, 2, 3, 4, 5, 6]) + b"\x01"
        out += bytes([UPDATE_Y, f, 3]) + values([1, 2, 3]) + b"\x01"
    if family == "rbf":
        out += bytes([WEIGHTS, f, 0, WEIGHTS, f, 1, COUNT, f])
    out += bytes([DESTROY, f, EVAL, f]) + small(0.5) + b"\x01"
    return bytes(out)


def main():
    corpus = pathlib.Path(__file__).with_name("corpus")
    corpus.mkdir(exist_ok=True)
    for family in FAMILIES:
        (corpus / family).write_bytes(program(family))
    # The spline's end conditions: given derivatives, and periodic (closed
    # data, then a fit whose ends differ, refused, and the program's own).
    spline = FAMILIES.index("cubic_spline")
    (corpus / "cubic_spline_ends").write_bytes(program("cubic_spline", spline_ends(1, 0.5, 2, -1)))
    periodic = spline_ends(3, 0, 3, 0) + fit(spline, [0, 1, 2, 3.5, 5], [1, -1, 2, 0.5, 1])
    periodic += fit(spline, [0, 1, 2, 3.5, 5], [1, -1, 2, 0.5, 3])
    (corpus / "cubic_spline_periodic").write_bytes(program("cubic_spline", periodic, ys=(1, -1, 2, 0.5, 1)))
    (corpus / "akima_original").write_bytes(program("akima", bytes([CREATE, FAMILIES.index("akima"), 1])))
    (corpus / "step_previous").write_bytes(program("step", bytes([CREATE, FAMILIES.index("step"), 1])))
    # Numbers that create refuses, then a call on the null handle.
    refused = spline_ends(4, 0, 0, 0) + spline_ends(0, 0, -1, 0) + spline_ends(3, 0, 1, 0.5)
    refused += bytes([CREATE, FAMILIES.index("akima"), 3, CREATE, FAMILIES.index("step"), 0])
    refused += bytes([EVAL, FAMILIES.index("step")]) + small(0.5) + b"\x01"
    (corpus / "refused_creates").write_bytes(refused)
    # Every family in one program, with awkward values: NaN, inf, subnormal, huge.
    every = b"".join(program(family) for family in FAMILIES)
    (corpus / "all").write_bytes(every)
    # Chebyshev on exactly [-1, 1] with Clenshaw's method and a batch of 40:
    # the blocks that take the queries as they are.
    f = FAMILIES.index("chebyshev")
    unit = bytes([CREATE, f, 6]) + small(-1) + small(1) + bytes([1])
    unit += bytes([FIT, f, 1, 6]) + values([0] * 6) + values([1, -1, 0.5, 2, 0, 0.25]) + values([0] * 6)
    inside = [(-4 + i % 9) / 4 for i in range(40)]
    unit += bytes([EVAL_MANY, f, 40]) + values(inside) + b"\x03"
    unit += bytes([EVAL_MANY, f, 40]) + values(sorted(inside)) + b"\x03"
    (corpus / "chebyshev_unit").write_bytes(unit)
    awkward = bytes([CREATE, 0, FIT, 0, 1, 4, 0, 66, 68, 71, 74, 0, 32, 36, 40, 44, 0, 32, 32, 32, 32])
    awkward += bytes([EVAL_MANY, 0, 3, 0, 66, 68, 69, 3])
    (corpus / "awkward").write_bytes(awkward)


if __name__ == "__main__":
    main()
