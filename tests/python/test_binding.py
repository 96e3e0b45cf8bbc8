"""Binding arguments to parameters: positions, keywords and the TypeError texts."""

import pytest

import ondrivo

LI = ondrivo.LinearInterpolator

BINDING_ERRORS = [
    (lambda i: LI(1), "LinearInterpolator.__new__() takes 0 positional arguments but 1 was given"),
    (lambda i: LI(1, 2), "LinearInterpolator.__new__() takes 0 positional arguments but 2 were given"),
    (lambda i: LI(a=1), "LinearInterpolator.__new__() got an unexpected keyword argument 'a'"),
    (lambda i: i.fit([0.0, 1.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'y'"),
    (lambda i: i.fit(y=[0.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'x'"),
    (lambda i: i.fit(), "LinearInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda i: i.fit([0.0], [1.0], [2.0]), "LinearInterpolator.fit() takes 2 positional arguments but 3 were given"),
    (
        lambda i: i.fit(x=[0.0, 1.0], y=[0.0, 1.0], z=1),
        "LinearInterpolator.fit() got an unexpected keyword argument 'z'",
    ),
    (lambda i: i.fit(z=1), "LinearInterpolator.fit() got an unexpected keyword argument 'z'"),
    (lambda i: i.fit([0.0], [1.0], x=[2.0]), "LinearInterpolator.fit() got multiple values for argument 'x'"),
    (lambda i: i.update_y(), "LinearInterpolator.update_y() missing 1 required positional argument: 'y'"),
    (lambda i: i.update_y([1.0], [2.0]), "LinearInterpolator.update_y() takes 1 positional arguments but 2 were given"),
    (lambda i: i.update_y(x=[1.0]), "LinearInterpolator.update_y() got an unexpected keyword argument 'x'"),
    (lambda i: i.add_point(1.0), "LinearInterpolator.add_point() missing 1 required positional argument: 'y_new'"),
    (
        lambda i: i.add_point(y_new=1.0),
        "LinearInterpolator.add_point() missing 1 required positional argument: 'x_new'",
    ),
    (
        lambda i: i.add_point(1.0, 2.0, 3.0),
        "LinearInterpolator.add_point() takes 2 positional arguments but 3 were given",
    ),
    (
        lambda i: i.add_point(1.0, x_new=2.0),
        "LinearInterpolator.add_point() got multiple values for argument 'x_new'",
    ),
    (lambda i: i(), "LinearInterpolator.__call__() missing 1 required positional argument: 'x'"),
    (lambda i: i(0.5, 1.5), "LinearInterpolator.__call__() takes 1 positional arguments but 2 were given"),
    (lambda i: i(y=0.5), "LinearInterpolator.__call__() got an unexpected keyword argument 'y'"),
    (lambda i: i(0.5, x=0.5), "LinearInterpolator.__call__() got multiple values for argument 'x'"),
]


@pytest.mark.parametrize("call, message", BINDING_ERRORS)
def test_binding_errors(interp, call, message):
    with pytest.raises(TypeError) as info:
        call(interp)
    assert str(info.value) == message
    # A call that does not bind changes nothing.
    assert repr(interp) == "LinearInterpolator(fitted with 3 points, x range: [0.00, 2.00])"


def test_binding_checks_positions_before_keywords_before_missing(interp):
    with pytest.raises(TypeError, match=r"takes 2 positional arguments but 3 were given$"):
        interp.fit(1, 2, 3, z=1)
    with pytest.raises(TypeError, match=r"unexpected keyword argument 'z'$"):
        interp.fit(z=1)


def test_every_parameter_binds_by_keyword(fresh):
    fresh.fit(y=[0.0, 10.0], x=[0.0, 1.0])
    fresh.add_point(y_new=30.0, x_new=2.0)
    fresh.update_y(y=[0.0, 20.0, 40.0])
    assert fresh(x=0.25) == 5.0
    assert fresh(x=[1.5]) == [30.0]
