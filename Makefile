# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# $(call OWN_FOLDERS,HOME): the environment of a run that keeps to folders of its own below HOME
# (whose tmp folder must exist), as the tests' entries do (tests/CMakeLists.txt, q3_test_env).
OWN_FOLDERS = HOME=$(1) XDG_DATA_HOME=$(1)/.local/share XDG_CONFIG_HOME=$(1)/.config \
              XDG_CACHE_HOME=$(1)/.cache XDG_DATA_DIRS=$(1)/machine TMPDIR=$(1)/tmp

.PHONY: deps configure build test demo install install-debug uninstall bench bench-clap test-asan test-tsan test-v3 fuzz fuzz-build reference-audio clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure --timeout 300 -j $(JOBS)

# The demo phrase (KEY:START:LENGTH:VELOCITY, seconds): three chords under a melody with held notes,
# each chord and the last melody note left to ring out in their release.
DEMO_PHRASE = 48:0:1.9:0.7 55:0:1.9:0.6 64:0:1.9:0.6 72:0:0.45 74:0.5:0.45 76:1:0.9 \
              53:2:1.9:0.7 57:2:1.9:0.6 60:2:1.9:0.6 77:2:0.45 76:2.5:0.45 74:3:0.9 \
              55:4:2.5:0.7 59:4:2.5:0.6 62:4:2.5:0.6 71:4:0.45 74:4.5:0.45 79:5:1.5:0.9

# The demo plays the phrase on the plug-in's start-up patch through the CLAP plug-in loaded by q3host,
# and the last chord's release until it falls below -90 dBFS (q3host's default tail, 10 s at most).
# It builds the host and the two plug-ins (the README's q3host examples load both), not the tests.
PLUGIN_TARGETS = Quenta3_clap Quenta3_vst3
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target q3host $(PLUGIN_TARGETS)
	@$(BUILD)/tools/q3host play $(BUILD)/Quenta3.clap --notes "$(DEMO_PHRASE)" -o $(BUILD)/demo.wav

# The plug-ins are installed stripped. `make install-debug` also keeps their debug information
# apart, in a .debug folder beside the CLAP file (where gdb looks for it by itself) and beside the
# VST3 bundle (outside it, so the bundle stays small; gdb takes it with `symbol-file`), linked back
# by --add-gnu-debuglink; a plain `make install` removes such files an earlier one left.
# $(call STRIP_PLUGIN,FILE,DEST,DEBUG_DIR): the stripped FILE becomes DEST, its debug information
# DEBUG_DIR/NAME.debug with WITH_DEBUG=1.
ifeq ($(WITH_DEBUG),1)
define STRIP_PLUGIN
	mkdir -p "$(3)" && \
	objcopy --only-keep-debug --compress-debug-sections=zlib "$(1)" "$(3)/$(notdir $(2)).debug" && \
	objcopy --strip-debug --strip-unneeded --add-gnu-debuglink="$(3)/$(notdir $(2)).debug" "$(1)" "$(2)" && \
	echo "installed $(3)/$(notdir $(2)).debug ($$(du -h "$(3)/$(notdir $(2)).debug" | cut -f1))"
endef
else
define STRIP_PLUGIN
	rm -f "$(3)/$(notdir $(2)).debug" && { rmdir "$(3)" 2>/dev/null; true; } && \
	objcopy --strip-debug --strip-unneeded "$(1)" "$(2)"
endef
endif

# Where `make install` puts the plug-ins, and all it writes there; `make uninstall` removes that.
CLAP_DIR = $(HOME)/.clap
VST3_DIR = $(HOME)/.vst3
VST3_SO = Quenta3.vst3/Contents/x86_64-linux/Quenta3.so
INSTALLED = "$(CLAP_DIR)/Quenta3.clap" "$(CLAP_DIR)/Quenta3.skin" "$(CLAP_DIR)/.debug/Quenta3.clap.debug" \
            "$(VST3_DIR)/Quenta3.vst3" "$(VST3_DIR)/.debug/Quenta3.so.debug"

# The content goes where the plug-in reads it. The machine's data folder (LOCAL_DATA_DIR, the first
# entry of XDG_DATA_DIRS, else /usr/local/share) serves where this user may write it (`sudo make
# install`, or a machine folder the user owns); otherwise the user's own (USER_DATA_DIR,
# XDG_DATA_HOME, else ~/.local/share), where the plug-in then looks (HB_SpecialFolders.h). The
# modal resonators read their profiles in the user's folder only.
LOCAL_DATA_DIR ?= $(or $(filter /%,$(firstword $(subst :, ,$(XDG_DATA_DIRS)))),/usr/local/share)
USER_DATA_DIR ?= $(or $(filter /%,$(XDG_DATA_HOME)),$(HOME)/.local/share)
# DATA_DIR: the data folder the bank and the tunings go to, LOCAL_DATA_DIR when its nearest existing
# level may be written, else USER_DATA_DIR (a shell expression).
DATA_DIR = $$(d="$(LOCAL_DATA_DIR)"; while [ ! -e "$$d" ]; do d=$$(dirname "$$d"); done; \
             if [ -d "$$d" ] && [ -w "$$d" ]; then echo "$(LOCAL_DATA_DIR)"; else echo "$(USER_DATA_DIR)"; fi)
# The content as the shell's arguments, three per folder: what, the source folder, where it goes
# (each holds plain files; names with blanks).
CONTENT = data=$(DATA_DIR); user="$(USER_DATA_DIR)"; set -- \
  "factory presets" Projects/Quenta3/Presets/Factory "$$data/Audio/Presets/ostrel/Quenta3/Factory" \
  "tunings" Projects/Quenta3/Content/Tunefiles/Factory "$$data/ostrel/Tunefiles/Factory" \
  "modal profiles" "Projects/Quenta3/Content/Modal Profiles/Factory" "$$user/ostrel/Quenta3/Modal Profiles/Factory"

# Builds only the two plug-ins (and what they link), not the tests.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PLUGIN_TARGETS)
	@mkdir -p "$(CLAP_DIR)"
	@$(call STRIP_PLUGIN,$(BUILD)/Quenta3.clap,$(CLAP_DIR)/Quenta3.clap,$(CLAP_DIR)/.debug)
	@echo "installed $(CLAP_DIR)/Quenta3.clap ($$(du -h "$(CLAP_DIR)/Quenta3.clap" | cut -f1))"
	@rm -rf "$(CLAP_DIR)/Quenta3.skin" && cp -r $(BUILD)/Quenta3.skin "$(CLAP_DIR)/" && \
	  echo "installed $(CLAP_DIR)/Quenta3.skin ($$(du -sh "$(CLAP_DIR)/Quenta3.skin" | cut -f1))"
	@mkdir -p "$(VST3_DIR)" && rm -rf "$(VST3_DIR)/Quenta3.vst3" && \
	  cp -r $(BUILD)/Quenta3.vst3 "$(VST3_DIR)/" && rm "$(VST3_DIR)/$(VST3_SO)"
	@$(call STRIP_PLUGIN,$(BUILD)/$(VST3_SO),$(VST3_DIR)/$(VST3_SO),$(VST3_DIR)/.debug)
	@echo "installed $(VST3_DIR)/Quenta3.vst3 ($$(du -sh "$(VST3_DIR)/Quenta3.vst3" | cut -f1))"
	@$(MAKE) --no-print-directory install-content

.PHONY: install-content
install-content:
	@$(CONTENT); while [ $$# -gt 0 ]; do mkdir -p "$$3" && cp "$$2"/* "$$3/" || exit 1; \
	  echo "installed $$(ls "$$2" | wc -l) $$1 in $$3"; shift 3; done

install-debug:
	@$(MAKE) --no-print-directory install WITH_DEBUG=1

# Removes what install wrote (the content from the folders install would choose now) and the
# folders that are left empty; presets, preferences and caches stay (the README says where they are).
uninstall:
	@for f in $(INSTALLED); do [ -e "$$f" ] && rm -rf "$$f" && echo "removed $$f"; done; true
	@rmdir "$(CLAP_DIR)/.debug" "$(VST3_DIR)/.debug" "$(CLAP_DIR)" "$(VST3_DIR)" 2>/dev/null; true
	@$(CONTENT); while [ $$# -gt 0 ]; do \
	  n=0; for f in "$$2"/*; do [ -e "$$3/$${f##*/}" ] && rm -f "$$3/$${f##*/}" && n=$$((n + 1)); done; \
	  [ $$n -eq 0 ] || echo "removed $$n $$1 from $$3"; \
	  d="$$3"; while [ "$$d" != "$$data" ] && [ "$$d" != "$$user" ] && rmdir "$$d" 2>/dev/null; do d="$${d%/*}"; done; \
	  shift 3; done

bench: build
	@cmake --build $(BUILD) --target run_benchmarks

# The voice cost through the CLAP entry (q3host bench); CMP_VOICE holds the --set NAME=VALUE options
# (or --load-state FILE) that make the patch's voice, BENCH_ARGS e.g. "--reps 3 --hold 2" for a quick run.
CMP_VOICE ?=
BENCH_ARGS ?=
bench-clap: build
	@$(BUILD)/tools/q3host bench $(BUILD)/Quenta3.clap $(CMP_VOICE) $(BENCH_ARGS)

# Stores the render pins' current output as their reference audio (tests/reference/), after a
# deliberate change of the sound; `git diff --stat tests/reference` shows which pins moved.
REFERENCE_TESTS = *Quenta3RenderPin*:MatrixFilterLadder*
reference-audio: build
	@cd $(BUILD)/tests && Q3_UPDATE_REFERENCE_AUDIO=1 HB_LOG_QUIET=1 ./test_Quenta3 --gtest_brief=1 \
	  --gtest_filter='$(REFERENCE_TESTS)'

# Every test under the address and undefined-behaviour sanitizers; an undefined-behaviour report
# halts its test with the stack that led there.
test-asan:
	@UBSAN_OPTIONS=print_stacktrace=1 $(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQ3_SANITIZE=ON -DQ3_BENCH=OFF"

# The whole suite built for x86-64-v3 (AVX2, FMA): renders compare with the reference audio within
# its error bound there too.
test-v3:
	@$(MAKE) test BUILD=build-v3 CMAKE_FLAGS="-DQ3_BENCH=OFF -DCMAKE_C_FLAGS=-march=x86-64-v3 -DCMAKE_CXX_FLAGS=-march=x86-64-v3"

# The plug-in, q3host's conformance check, an editor session while notes play, the engine's tests
# and the VST3 state loads beside a playing audio thread under the thread sanitizer; the first
# report fails the run (TSAN_OPTIONS halt_on_error).
# The CLAP tests and the session run on a virtual display, so the editor works beside the playing
# audio thread.
# The runs get a fresh home of their own: never the user's preferences, presets or trash.
TSAN_BUILD = build-tsan
TSAN_HOME = $(CURDIR)/$(TSAN_BUILD)/tests/home
TSAN_RUN = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" HB_LOG_QUIET=1 $(call OWN_FOLDERS,$(TSAN_HOME))
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DQ3_TSAN=ON -DQ3_BENCH=OFF > /dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target Quenta3_clap q3host test_HB_CLAP test_HB_VST3 test_HarbelFrame
	@rm -rf $(TSAN_HOME) && mkdir -p $(TSAN_HOME)/tmp
	@cd $(TSAN_BUILD)/tests && $(TSAN_RUN) ../../tests/tools/with_xvfb.sh ./test_HB_CLAP --gtest_brief=1; \
	  rc=$$?; [ $$rc -ne 77 ] || echo "test-tsan: no X display, the editor tests were skipped"; [ $$rc -eq 0 ] || [ $$rc -eq 77 ]
	@$(TSAN_RUN) $(TSAN_BUILD)/tools/q3host check $(TSAN_BUILD)/Quenta3.clap
	@$(TSAN_RUN) tests/tools/with_xvfb.sh $(TSAN_BUILD)/tools/q3host gui $(TSAN_BUILD)/Quenta3.clap \
	  --session tests/tools/tsan_session.txt > /dev/null; rc=$$?; [ $$rc -eq 0 ] || [ $$rc -eq 77 ]
	@cd $(TSAN_BUILD)/tests && $(TSAN_RUN) ./test_HarbelFrame --gtest_brief=1 --gtest_filter='Engine*:Render*:Meter*:BoundedRing*'
	@cd $(TSAN_BUILD)/tests && $(TSAN_RUN) ./test_HB_VST3 --gtest_brief=1 --gtest_filter='Vst3LoadWhilePlaying*'
	@echo "test-tsan: no report"

# The fuzz programs alone, built as `make fuzz` builds them (CI builds them so a change that clang
# refuses shows at once); nothing runs.
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQ3_FUZZ=ON -DQ3_BENCH=OFF > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

# Short runs of every fuzz target (clang, libFuzzer); FUZZ_SECONDS per target. Only the fuzz
# programs and the libraries they link are built. Each fuzz_<name>
# starts from the seeds in tests/fuzz/corpus/<name>/ and the crash regressions in
# tests/fuzz/regressions/<name>/, copied into its working corpus (which keeps what earlier runs found).
# FUZZ_MAX_LEN lets inputs grow to whole saved states and preset files.
FUZZ_SECONDS ?= 60
FUZZ_MAX_LEN ?= 131072
# One input that takes longer than this (seconds) is a finding: a drawing or reader that hangs.
FUZZ_INPUT_SECONDS ?= 10
# Each run keeps to folders of its own (FUZZ_HOME), removed when it ends.
FUZZ_HOME = $(CURDIR)/build-fuzz/home
fuzz: fuzz-build
	@for f in build-fuzz/tests/fuzz/fuzz_*; do [ -x "$$f" ] && [ -f "$$f" ] || continue; \
	  name=$$(basename $$f); work=build-fuzz/corpus/$$name; echo "== $$f"; mkdir -p $$work; \
	  for seeds in tests/fuzz/corpus/$${name#fuzz_} tests/fuzz/regressions/$${name#fuzz_}; do \
	    [ -d $$seeds ] && cp -n $$seeds/* $$work/; done; \
	  rm -rf "$(FUZZ_HOME)" && mkdir -p "$(FUZZ_HOME)/tmp"; \
	  $(call OWN_FOLDERS,$(FUZZ_HOME)) $$f -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) \
	    -timeout=$(FUZZ_INPUT_SECONDS) $$work; status=$$?; rm -rf "$(FUZZ_HOME)"; [ $$status -eq 0 ] || exit 1; done

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-v3 build-fuzz
