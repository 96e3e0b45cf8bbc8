"""Writes the seed corpus of the C-interface fuzz target (corpus/).

Each seed is a short program in the target's input format: per family a
create, a fit on plain data, evaluations, derivatives and integrals, a
failing fit and the family's extras, so that fuzzing starts from inputs that reach every function.
"""
import pathlib

CREATE, DESTROY, FIT, EVAL, EVAL_MANY, UPDATE_Y, ADD_POINT, WEIGHTS, COUNT, LAST_ERROR = range(10)
DERIVATIVE, DERIVATIVE_MANY, INTEGRATE = range(10, 13)
FAMILIES = ["linear", "quadratic", "cubic_spline", "hermite", "lagrange", "newton", "chebyshev", "least_squares", "rbf"]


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


def program(family):
    f = FAMILIES.index(family)
    out = bytearray()
    if family == "chebyshev":
        out += bytes([CREATE, f, 5]) + small(-1) + small(2) + bytes([1])
        out += bytes([FIT, f, 1, 5]) + values([0, 0, 0, 0, 0]) + values([1, -1, 0.5, 2, 0]) + values([0] * 5)
    else:
        if family == "least_squares":
            out += bytes([CREATE, f, 2])
        elif family == "rbf":
            out += bytes([CREATE, f, 0]) + small(1)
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
    # All nine in one program, with awkward values: NaN, inf, subnormal, huge.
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
