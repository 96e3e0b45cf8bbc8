"""What every class has from the frame, run over the table of classes."""

import numpy as np
import pytest

import ondrivo
from conftest import CLASS_CASES, class_params


@class_params()
def test_class_object_is_a_final_builtins_type(case):
    cls = case.cls
    assert cls.__module__ == "builtins"
    assert cls.__name__ == cls.__qualname__ == case.name
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
    obj = cls()
    assert not hasattr(obj, "__dict__")
    assert type(repr(obj)) is str


@class_params([c for c in CLASS_CASES if c.parameters == 0])
def test_construction_takes_no_arguments(case):
    with pytest.raises(TypeError) as caught:
        case.cls(3)
    assert str(caught.value) == f"{case.name}.__new__() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as caught:
        case.cls(x=1)
    assert str(caught.value) == f"{case.name}.__new__() got an unexpected keyword argument 'x'"


@class_params()
def test_unfitted_refuses_every_kind_of_query_with_its_text(case):
    obj = case.cls()
    for query in (case.query, [case.query], np.array([case.query, case.query])):
        with pytest.raises(ValueError) as caught:
            obj(query)
        assert str(caught.value) == case.not_fitted


@class_params()
def test_dispatch_answers_in_the_kind_asked(case):
    obj = case.fitted()
    value = obj(case.query)
    assert type(value) is float
    as_list = obj([case.query, case.query])
    assert type(as_list) is list and as_list == [value, value]
    assert obj(()) == []
    array = obj(np.array([case.query, case.query]))
    assert type(array) is np.ndarray and array.dtype == np.float64 and array.shape == (2,)
    assert array.tolist() == [value, value]
    with pytest.raises(ValueError) as caught:
        obj("0.5")
    assert str(caught.value) == "Input must be a float, list of floats, or NumPy array"
    with pytest.raises(TypeError) as caught:
        obj(np.arange(4.0)[::2])
    assert str(caught.value) == "The given array is not contiguous"


@class_params()
def test_call_binds_one_argument_named_x(case):
    obj = case.fitted()
    assert obj(x=case.query) == obj(case.query)
    with pytest.raises(TypeError) as caught:
        obj()
    assert str(caught.value) == f"{case.name}.__call__() missing 1 required positional argument: 'x'"


@class_params()
def test_fit_converts_its_arguments_with_their_names(case):
    obj = case.cls()
    with pytest.raises(TypeError) as caught:
        obj.fit(*[5] * len(case.fit_params))
    assert str(caught.value) == f"argument '{case.fit_params[0]}': 'int' object cannot be cast as 'Sequence'"
    with pytest.raises(TypeError) as caught:
        obj.fit()
    count = len(case.fit_params)
    names = " and ".join(f"'{n}'" for n in case.fit_params) if count <= 2 else "'x', 'y', and 'dy'"
    plural = "argument" if count == 1 else "arguments"
    assert str(caught.value) == f"{case.name}.fit() missing {count} required positional {plural}: {names}"


@class_params()
def test_a_failed_call_releases_the_borrow(case):
    obj = case.fitted()
    before = obj(case.query)
    with pytest.raises(TypeError):
        obj.fit()
    with pytest.raises(ValueError):
        obj("x")
    case.fit(obj)  # an exclusive use is possible again
    assert obj(case.query) == before
