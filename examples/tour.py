"""A short tour of ondrivo from Python: fit, evaluate floats, lists and
NumPy arrays, update the data in place, and see how failures are reported."""
import numpy as np

import ondrivo
from ondrivo import LinearInterpolator


def main() -> None:
    print("classes:", ", ".join(ondrivo.__all__))

    interp = LinearInterpolator()
    print(repr(interp))
    try:
        interp(0.5)
    except ValueError as error:
        print("before fit:", error)

    # Unsorted data are sorted by x on fit.
    interp.fit([2.0, 0.0, 1.0, 3.0], [4.0, 0.0, 1.0, 9.0])
    print(repr(interp))
    print("float in, float out:   interp(0.5) =", interp(0.5))
    print("list in, list out:     interp([0.5, 1.5, 2.5]) =", interp([0.5, 1.5, 2.5]))
    grid = np.linspace(-1.0, 4.0, 6)
    values = interp(grid)
    print("array in, array out:  ", type(values).__name__, values, "(end values hold outside [0, 3])")
    print("agrees with numpy.interp:", np.array_equal(values, np.interp(grid, [0, 1, 2, 3], [0, 1, 4, 9])))

    interp.update_y([0.0, 2.0, 8.0, 18.0])
    print("after update_y, interp(0.5) =", interp(0.5))
    interp.add_point(0.5, 0.25)
    print("after add_point(0.5, 0.25):", repr(interp), "interp(0.25) =", interp(0.25))

    for call, args in ((interp.fit, ([0.0, 1.0], [1.0])), (interp.add_point, (1.0, 0.0)), (interp.update_y, ([1.0],))):
        try:
            call(*args)
        except ValueError as error:
            shown = ", ".join(map(repr, args))
            print(f"{call.__name__}({shown}): ValueError: {error}")
    print("a failed call changes nothing:", repr(interp))


if __name__ == "__main__":
    main()
