"""Runs inside an interpreter with the failing malloc preloaded (see
test_alloc_failure.py): every call of members.py, on one class, with its
k-th allocation failing, for k = 0, 1, ... until a run makes none fail.

Each run must end as the call ends without injection (a failure the
library absorbs) or with MemoryError, and after a MemoryError the instance
gives everything it gave before. Anything else is printed, one line each;
the exit status is the number of faults (at most 100).

    python sweep.py SPEC_LABEL PRELOADED_LIBRARY
"""

import ctypes
import sys

import members

MAX_ALLOCATIONS = 5000


def lost_text(got, reference):
    """CPython's own raise inside a conversion (the float protocol's "must be
    real number, not str", the int protocol's TypeError or OverflowError)
    keeps its type but, on some builds, loses its text when the text cannot
    be made; the argument's name that the module puts in front stays. The
    instance must still be unchanged (checked by the caller)."""
    if got[0] != "raise" or reference[0] != "raise" or got[1] != reference[1]:
        return False
    if got[1] not in ("TypeError", "OverflowError"):
        return False
    text = reference[2]
    prefix = text[: text.index("': ") + 3] if text.startswith("argument '") else ""
    return got[2] == prefix and len(text) > len(prefix)


def main(name, library):
    lib = ctypes.PyDLL(library)
    lib.alloc_fail_call.argtypes = [ctypes.c_long, ctypes.py_object, ctypes.py_object]
    lib.alloc_fail_call.restype = ctypes.c_int
    spec = next(s for s in members.SPECS if s.label == name)
    faults = []
    runs = [0]

    def sweep(label, make, bind):
        """make() gives the instance (or None); bind(instance) the call."""
        reference_obj = make()
        reference = members.outcome(bind(reference_obj))
        reference_state = members.state(spec, reference_obj) if reference_obj is not None else None
        for k in range(MAX_ALLOCATIONS):
            runs[0] += 1
            obj = make()
            before = members.state(spec, obj) if obj is not None else None
            results = []
            bound = bind(obj)
            try:
                injected = lib.alloc_fail_call(k, bound, results)
                got = members.outcome(lambda: results[0])
            except Exception as e:  # noqa: BLE001: the call's own exception
                injected = lib.alloc_injected()
                got = ("raise", type(e).__name__, str(e))
            after = members.state(spec, obj) if obj is not None else None
            if not injected:
                if got != reference:
                    faults.append(f"{label}: without injection {got} instead of {reference}")
                return
            if got == reference:
                if after != reference_state:
                    faults.append(f"{label}, allocation {k}: absorbed but the instance differs: {after}")
                continue
            if got[:2] != ("raise", "MemoryError") and not lost_text(got, reference):
                faults.append(f"{label}, allocation {k}: {got} instead of MemoryError or {reference}")
            elif after != before:
                faults.append(f"{label}, allocation {k}: MemoryError but the instance changed: {before} -> {after}")
        faults.append(f"{label}: more than {MAX_ALLOCATIONS} allocations")

    for call in members.calls(spec):
        sweep(call.label, spec.fitted if call.fitted else spec.new, call.bind)
    for label, fn in members.constructions(spec):
        sweep(label, lambda: None, lambda _, fn=fn: fn)

    for fault in faults:
        print(f"{name}.{fault}")
    print(f"{name}: {runs[0]} runs", file=sys.stderr)
    return min(len(faults), 100)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
