"""Leaks: 10^5 calls of each member of each class, cycling through every kind
of argument of members.py (failing calls included), leave the process's
memory and the reference counts of the arguments (and of their items) as
they were.

Memory is measured three ways, each with a bound that a leak of one object
or one small block per call (10^5 of them) exceeds many times over, while
caches that fill once stay far below it: the interpreter's allocated blocks,
the bytes malloc has handed out (the module's arrays live there), and the
resident set size, the coarsest of the three.
"""

import ctypes
import gc
import sys

import pytest

from conftest import sanitized
from members import SPECS, Fresh, calls, constructions

pytestmark = pytest.mark.skipif(sanitized(), reason="the sanitizer's allocator keeps freed memory in quarantine")

CALLS = 100_000
WARM_UP = 2_000
MAX_BLOCKS = 2_000  # interpreter objects; a leak per call makes 100 000
MAX_MALLOC_BYTES = 1 << 20  # a 16-byte leak per call makes 3.2 MB
MAX_RSS_BYTES = 16 << 20

# Members that change the instance run on a new one each time, so that
# the instance does not grow (add_point) or lose the state the next call
# expects.
CHANGING = {"fit", "update_y", "add_point", "set_method", "fit_function"}


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def malloc_in_use():
    """Bytes malloc has handed out and not taken back; None where the C
    library does not say."""
    libc = ctypes.CDLL(None)
    if not hasattr(libc, "mallinfo2"):
        return None
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def measure():
    gc.collect()
    return sys.getallocatedblocks(), malloc_in_use(), rss()


def arguments(members_calls):
    """Every argument object, and the items of the sequences among them;
    not the ints and strs, which the interpreter shares (and counts
    references to) everywhere."""
    seen = []
    for call in members_calls:
        for arg in list(call.args) + list(call.kwargs.values()):
            if isinstance(arg, Fresh):
                continue
            seen.append(arg)
            if isinstance(arg, (list, tuple)):
                seen.extend(arg)
    return [obj for obj in seen if not isinstance(obj, (int, str))]


def members_of(spec):
    """The calls grouped by member, and the constructor as one more."""
    grouped = {}
    for call in calls(spec):
        grouped.setdefault(call.member or "__call__", []).append(call)
    return grouped


def params():
    return [pytest.param(spec, member, id=f"{spec.label}.{member}")
            for spec in SPECS for member in [*members_of(spec), "__new__"]]


@pytest.mark.parametrize("spec, member", params())
def test_calls_leave_memory_and_reference_counts_unchanged(spec, member):
    if member == "__new__":
        runs = [(None, fn) for _, fn in constructions(spec)]
        watched = list(spec.ctor)
    else:
        group = members_of(spec)[member]
        shared = spec.fitted()
        unfitted = spec.new()
        runs = []
        for call in group:
            fresh_instance = member in CHANGING or (not call.fitted and call.member is not None and call.member != "repr")
            runs.append((call, None if fresh_instance else (shared if call.fitted else unfitted)))
        watched = arguments(group)

    def once(i):
        call, target = runs[i % len(runs)]
        if member == "__new__":
            fn = target
        else:
            obj = target if target is not None else (spec.fitted() if call.fitted else spec.new())
            fn = call.bind(obj)
        try:
            fn()
        except Exception:  # noqa: BLE001: failing calls are part of the run
            pass

    for i in range(WARM_UP):
        once(i)
    counts = [sys.getrefcount(obj) for obj in watched]
    blocks, in_use, resident = measure()
    for i in range(CALLS):
        once(i)
    blocks_after, in_use_after, resident_after = measure()

    assert [sys.getrefcount(obj) for obj in watched] == counts
    assert blocks_after - blocks < MAX_BLOCKS
    if in_use is not None:
        assert in_use_after - in_use < MAX_MALLOC_BYTES
    assert resident_after - resident < MAX_RSS_BYTES
