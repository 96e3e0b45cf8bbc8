"""LinearInterpolator's own behaviour: fit, update_y, add_point, the core's
messages as ValueError, its repr and its docstrings."""

import inspect

import pytest

import ondrivo

LI = ondrivo.LinearInterpolator
NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
FITTED_REPR = "LinearInterpolator(fitted with 3 points, x range: [0.00, 2.00])"


def test_fit_sorts_unsorted_points(fresh):
    fresh.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])
    assert fresh([-5.0, 0.0, 0.5, 1.0, 1.5, 2.0, 10.0]) == [0.0, 0.0, 0.5, 1.0, 2.5, 4.0, 4.0]


def test_a_single_point_and_add_point_after_it(fresh):
    fresh.fit([3.0], [7.0])
    assert [fresh(-1.0), fresh(3.0), fresh(100.0)] == [7.0, 7.0, 7.0]
    fresh.add_point(5.0, 9.0)
    assert fresh(4.0) == 8.0
    assert repr(fresh) == "LinearInterpolator(fitted with 2 points, x range: [3.00, 5.00])"


def test_update_y_keeps_the_abscissae(interp):
    assert interp(0.5) == 0.5
    assert interp.update_y([0.0, 2.0, 6.0]) is None
    assert interp(0.5) == 1.0
    assert interp([1.5, 3.0]) == [4.0, 6.0]


@pytest.mark.parametrize(
    "x_new, y_new, queries, expected",
    [
        (1.0, 1.0, [0.5, 1.5, 3.0], [0.5, 2.5, 6.0]),  # inside
        (-2.0, 2.0, [-1.0, 1.0], [1.0, 2.0]),  # in front
        (6.0, 0.0, [5.0, 7.0], [4.0, 0.0]),  # at the end
    ],
)
def test_add_point_inserts_in_order(fresh, x_new, y_new, queries, expected):
    fresh.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])
    assert fresh.add_point(x_new, y_new) is None
    assert fresh(queries) == expected
    assert [fresh(q) for q in queries] == expected


CORE_FAILURES = [
    (lambda i: i.fit([0.0, 1.0], [0.0, 1.0, 2.0]), "x and y must have the same length (2 vs 3)"),
    (lambda i: i.fit([], []), "x and y cannot be empty"),
    (lambda i: i.fit([1.0, 0.0, 1.0], [5.0, 6.0, 7.0]), "x values must be distinct"),
    # NaN wherever it stands: no neighbouring pair looks out of order here.
    (lambda i: i.fit([1.0, float("nan"), 0.0], [10.0, 20.0, 30.0]), "x values must not be NaN"),
    (lambda i: i.fit([0.0, 1.0, float("nan")], [10.0, 20.0, 30.0]), "x values must not be NaN"),
    (lambda i: i.fit([float("nan"), 1.0, 1.0], [10.0, 20.0, 30.0]), "x values must not be NaN"),
    (lambda i: i.update_y([0.0, 2.0]), "y must have length 3 (same as x), got 2"),
    (lambda i: i.add_point(1.0, 5.0), "x_new = 1 already exists in the data"),
    (lambda i: i.add_point(-0.0, 5.0), "x_new = -0 already exists in the data"),
]


@pytest.mark.parametrize("call, message", CORE_FAILURES)
def test_core_failures_are_value_errors_and_change_nothing(interp, call, message):
    with pytest.raises(ValueError) as info:
        call(interp)
    assert type(info.value) is ValueError
    assert str(info.value) == message
    assert repr(interp) == FITTED_REPR
    assert interp([0.5, 1.5]) == [0.5, 2.5]


@pytest.mark.parametrize(
    "call",
    [lambda i: i.update_y([1.0]), lambda i: i.add_point(0.0, 1.0), lambda i: i(0.5)],
    ids=["update_y", "add_point", "call"],
)
def test_an_unfitted_instance_refuses_everything_but_fit(fresh, call):
    with pytest.raises(ValueError) as info:
        call(fresh)
    assert str(info.value) == NOT_FITTED
    assert repr(fresh) == "LinearInterpolator(not fitted)"


def test_a_failed_first_fit_leaves_the_instance_unfitted(fresh):
    with pytest.raises(ValueError):
        fresh.fit([0.0, 0.0], [1.0, 2.0])
    assert repr(fresh) == "LinearInterpolator(not fitted)"


@pytest.mark.parametrize(
    "x, text",
    [
        ([2.0, 0.0, 1.0], "fitted with 3 points, x range: [0.00, 2.00]"),
        ([-0.125, 1e6], "fitted with 2 points, x range: [-0.12, 1000000.00]"),
        ([0.005, 0.015], "fitted with 2 points, x range: [0.01, 0.01]"),
        ([2.675], "fitted with 1 points, x range: [2.67, 2.67]"),
    ],
)
def test_repr(fresh, x, text):
    assert repr(fresh) == "LinearInterpolator(not fitted)"
    fresh.fit(x, [0.0] * len(x))
    assert repr(fresh) == f"LinearInterpolator({text})"


def test_repr_follows_add_point(fresh):
    fresh.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])
    fresh.add_point(3.5, 1.0)
    assert repr(fresh) == "LinearInterpolator(fitted with 4 points, x range: [0.00, 3.50])"
    assert str(fresh) == repr(fresh)


CLASS_DOC = (
    "Linear Interpolator\n\nA stateful interpolator that performs piecewise linear interpolation\nthrough data "
    "points.\n\n# Attributes\n\n* `x_values` - Stored x coordinates of data points\n* `y_values` - Stored y "
    "coordinates of data points\n* `fitted` - Whether the interpolator has been fitted with data"
)
FIT_DOC = (
    "Fit the interpolator with data points\n\nStores the data points for later evaluation. If x values are not "
    "sorted,\nthey will be automatically sorted along with the corresponding y values.\nNo pre-computation is "
    "needed for linear interpolation.\n\nParameters\n----------\nx : list of float\n    X coordinates of data "
    "points (will be sorted if necessary)\ny : list of float\n    Y coordinates of data points\n\nRaises\n------\n"
    "ValueError\n    If x and y have different lengths\n    If x or y is empty\n\nNotes\n-----\nIf x values are "
    "not in strictly increasing order, both x and y arrays\nwill be automatically sorted by x values. This means "
    "the input arrays\nmay be reordered, but the final interpolation remains mathematically correct.\n\n"
    "Examples\n--------\n>>> interp = LinearInterpolator()\n>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])"
)
UPDATE_Y_DOC = (
    "Replace the data values and recompute slopes\n\nBecause slopes depend on both x and y values, this "
    "recomputes\nall slopes in O(n). However, the x values (and their sorted order)\nare preserved.\n\n"
    "Parameters\n----------\ny : list of float\n    New data values. Must have the same length as the original "
    "x.\n\nRaises\n------\nValueError\n    If the interpolator has not been fitted, or if the length\n    of y "
    "does not match the number of points\n\nExamples\n--------\n>>> interp = LinearInterpolator()\n>>> "
    "interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n>>> interp(0.5)\n0.5\n>>> interp.update_y([0.0, 2.0, 6.0])\n"
    ">>> interp(0.5)\n1.0"
)
ADD_POINT_DOC = (
    "Add a new data point, inserting at the correct sorted position\n\nUses binary search to find the insertion "
    "index, then recomputes\nonly the 1\u20132 affected slopes.\n\nParameters\n----------\nx_new : float\n    The "
    "new x coordinate. Must be distinct from all existing x values.\ny_new : float\n    The data value at the new "
    "point\n\nRaises\n------\nValueError\n    If the interpolator has not been fitted\n    If x_new duplicates an "
    "existing x value\n\nExamples\n--------\n>>> interp = LinearInterpolator()\n>>> interp.fit([0.0, 2.0, 4.0], "
    "[0.0, 4.0, 8.0])\n>>> interp.add_point(1.0, 1.0)\n>>> interp(0.5)\n0.5"
)


@pytest.mark.parametrize(
    "member, signature, doc",
    [
        (LI, "()", CLASS_DOC),
        (LI.fit, "($self, x, y)", FIT_DOC),
        (LI.update_y, "($self, y)", UPDATE_Y_DOC),
        (LI.add_point, "($self, x_new, y_new)", ADD_POINT_DOC),
    ],
    ids=["class", "fit", "update_y", "add_point"],
)
def test_docstrings(member, signature, doc):
    assert member.__text_signature__ == signature
    assert member.__doc__ == doc


def test_signatures_are_introspectable():
    assert str(inspect.signature(LI)) == "()"
    assert list(inspect.signature(LI.fit).parameters) == ["self", "x", "y"]
    assert list(inspect.signature(LI().add_point).parameters) == ["x_new", "y_new"]


def test_methods_are_exactly_the_documented_ones():
    own = sorted(name for name in vars(LI) if not name.startswith("__"))
    assert own == ["add_point", "derivative", "fit", "integrate", "update_y"]


@pytest.mark.parametrize("doctest_source", [FIT_DOC, UPDATE_Y_DOC, ADD_POINT_DOC])
def test_docstring_examples_run(doctest_source):
    import doctest

    parser = doctest.DocTestParser()
    test = parser.get_doctest(doctest_source, {"LinearInterpolator": LI}, "doc", None, 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.failures == 0 and runner.tries > 0
