# The two commands a newcomer needs:
#   make demo   set everything up, build, and run the tour
#   make test   set everything up, build, and run every test
JOBS ?= 2
BUILD := build
SANITIZE_BUILD := build-sanitize
VENV := .venv
PYTHON := $(VENV)/bin/python
PIP := $(PYTHON) -m pip install -q --disable-pip-version-check

.PHONY: all setup build venv python demo test test-cpp test-sanitize test-python bench clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DONDRIVO_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# A virtual environment with the test and benchmark peers, and the module
# built and installed into it by pip.
venv: setup
	test -x $(PYTHON) || python3 -m venv $(VENV)
	$(PIP) numpy scipy pytest

python: venv
	$(PIP) -C cmake.define.ONDRIVO_WERROR=ON .

demo: build python
	./$(BUILD)/examples/linear_demo
	$(PYTHON) examples/tour.py

# Every stage runs even when an earlier one fails, so that one failure does
# not hide the others' results; the target fails if any stage failed.
test:
	@failed=""; \
	for stage in test-cpp test-sanitize test-python; do \
	  $(MAKE) --no-print-directory $$stage || failed="$$failed $$stage"; \
	done; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed"; exit 1; fi; \
	echo "make test: every stage passed"

test-cpp: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The C++ tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DONDRIVO_WERROR=ON -DONDRIVO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

test-python: python
	$(PYTHON) -m pytest tests/python -q

# The benchmark suite: ondrivo against NumPy and SciPy on the same work.
# Matplotlib only draws bench/bench.png; without it the tables still print.
# NumPy's BLAS runs its own kernel here, whatever OPENBLAS_* this shell has.
BENCH_ARGS ?=
bench: python
	-$(PIP) matplotlib
	env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE $(PYTHON) bench/compare.py --out bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(VENV)
