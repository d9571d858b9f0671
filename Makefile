# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo bench test-asan fuzz clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure --timeout 300 -j $(JOBS)

demo: build
	@$(BUILD)/tools/q3demo $(BUILD)/demo.wav

bench: build
	@cmake --build $(BUILD) --target run_benchmarks

test-asan:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQ3_SANITIZE=ON -DQ3_BENCH=OFF"

# Short runs of every fuzz target (clang, libFuzzer); FUZZ_SECONDS per target. Each fuzz_<name>
# starts from the seeds in tests/fuzz/corpus/<name>/ and the crash regressions in
# tests/fuzz/regressions/<name>/, copied into its working corpus (which keeps what earlier runs found).
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQ3_FUZZ=ON -DQ3_BENCH=OFF > /dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/tests/fuzz/fuzz_*; do [ -x "$$f" ] && [ -f "$$f" ] || continue; \
	  name=$$(basename $$f); work=build-fuzz/corpus/$$name; echo "== $$f"; mkdir -p $$work; \
	  for seeds in tests/fuzz/corpus/$${name#fuzz_} tests/fuzz/regressions/$${name#fuzz_}; do \
	    [ -d $$seeds ] && cp -n $$seeds/* $$work/; done; \
	  $$f -max_total_time=$(FUZZ_SECONDS) $$work || exit 1; done

clean:
	@rm -rf $(BUILD) build-asan build-fuzz
