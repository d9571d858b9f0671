# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo bench test-asan fuzz install clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@$(BUILD)/tools/q3demo

bench: build
	@cmake --build $(BUILD) --target run_benchmarks

test-asan:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQ3_SANITIZE=ON -DQ3_BENCH=OFF"

clean:
	@rm -rf $(BUILD) build-asan
