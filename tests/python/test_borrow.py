"""The borrow counter: re-entrant use during argument conversion, and its
release on every path."""

import threading

import numpy as np
import pytest

import ondrivo


class CallsBack:
    """Converts to 0.5 after running `action`; keeps what it raised."""

    def __init__(self, action, swallow):
        self.action = action
        self.swallow = swallow
        self.caught = None

    def __float__(self):
        try:
            self.action()
        except RuntimeError as error:
            self.caught = error
            if not self.swallow:
                raise
        return 0.5


def test_changing_the_instance_while_it_evaluates_is_refused(interp):
    for swallow in (False, True):
        obj = CallsBack(lambda: interp.fit([0.0, 1.0], [5.0, 6.0]), swallow)
        if swallow:
            assert interp(obj) == 0.5
        else:
            # The protocol's failure is discarded like any other; obj is no sequence.
            with pytest.raises(ValueError, match=r"^Input must be a float, list of floats, or NumPy array$"):
                interp(obj)
        assert str(obj.caught) == "Already borrowed"
    assert interp([1.5]) == [2.5]  # the refused fit changed nothing


def test_an_array_of_objects_converts_under_the_shared_use(interp):
    # Many-element float64 arrays skip taking the shared use, since reading
    # them runs no Python code; an array of objects runs its items' __float__
    # and must hold it.
    interp(np.array([0.5, 1.5]))  # NumPy's table loaded, as the skip needs
    items = [CallsBack(lambda: interp.fit([0.0, 1.0], [5.0, 6.0]), swallow=True) for _ in range(2)]
    assert interp(np.array(items, dtype=object)) == [0.5, 0.5]
    assert [str(item.caught) for item in items] == ["Already borrowed"] * 2


def test_reading_the_instance_while_it_fits_is_refused(interp):
    obj = CallsBack(lambda: interp(0.5), swallow=False)
    with pytest.raises(RuntimeError) as info:
        interp.fit([obj, 1.0], [1.0, 2.0])
    assert info.value is obj.caught  # propagated unchanged, not wrapped
    assert str(info.value) == "Already mutably borrowed"

    obj = CallsBack(lambda: interp(0.5), swallow=True)
    interp.fit([obj, 1.0], [1.0, 2.0])
    assert str(obj.caught) == "Already mutably borrowed"
    assert interp(0.75) == 1.5


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda i: i.update_y([0.0, 0.0, 0.0]), "Already borrowed"),
        (lambda i: i.add_point(9.0, 9.0), "Already borrowed"),
        (lambda i: repr(i), "Already mutably borrowed"),
        (lambda i: i([0.5]), "Already mutably borrowed"),
        (lambda i: i(0.5), "Already mutably borrowed"),
        (lambda i: i(np.array([0.5, 1.5])), "Already mutably borrowed"),
    ],
    ids=["update_y", "add_point", "repr", "call", "call with a float", "call with an array"],
)
def test_every_member_meets_an_exclusive_use(interp, action, message):
    obj = CallsBack(lambda: action(interp), swallow=True)
    interp.add_point(obj, 3.0)
    assert str(obj.caught) == message


def test_shared_uses_nest(interp):
    seen = []

    class Sequence:
        def __len__(self):
            seen.append(repr(interp))
            return 1

        def __getitem__(self, i):
            if i:
                raise IndexError
            seen.append(interp(1.5))
            return 0.5

    assert interp(Sequence()) == [0.5]
    assert seen == ["LinearInterpolator(fitted with 3 points, x range: [0.00, 2.00])", 2.5]


def test_another_thread_is_refused_while_the_instance_fits(interp):
    outcome = []

    def evaluate():
        try:
            outcome.append(interp(0.5))
        except RuntimeError as error:
            outcome.append(str(error))

    def run_thread():
        worker = threading.Thread(target=evaluate)
        worker.start()
        worker.join()

    interp.fit([CallsBack(run_thread, swallow=False), 1.0], [0.0, 2.0])
    assert outcome == ["Already mutably borrowed"]
    evaluate()
    assert outcome[-1] == 0.0  # x is [0.5, 1.0] now


FAILING_CALLS = [
    lambda i: i.fit([0.0]),  # binding
    lambda i: i.fit([0.0, "a"], [1.0, 2.0]),  # conversion
    lambda i: i.fit([0.0, 1.0], [1.0]),  # core
    lambda i: i.update_y([1.0]),
    lambda i: i.add_point(0.0, 0.0),
    lambda i: i.add_point(10**400, 0.0),
    lambda i: i("x"),  # dispatch
    lambda i: i(np.arange(4.0)[::2]),
    lambda i: i([CallsBack(lambda: None, swallow=False), ZeroDivisionError]),
]


@pytest.mark.parametrize("call", FAILING_CALLS)
def test_the_borrow_is_released_after_a_failure(interp, call):
    with pytest.raises(Exception):
        call(interp)
    interp.fit([0.0, 1.0], [0.0, 10.0])  # needs the counter back at zero
    assert interp(0.25) == 2.5
