# The two commands a newcomer needs:
#   make demo   set everything up, build, and run the tour
#   make test   set everything up, build, and run every test
JOBS ?= 2
BUILD := build
SANITIZE_BUILD := build-sanitize

.PHONY: all setup build demo test test-cpp test-sanitize bench clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DONDRIVO_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/examples/linear_demo

test: test-cpp test-sanitize

test-cpp: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The C++ tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DONDRIVO_WERROR=ON -DONDRIVO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/bench_linear

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
