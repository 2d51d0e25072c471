# The two commands the README opens with: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

# ccache shares objects between build folders and worktrees.
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps test-deps package-deps docs-deps bench-deps bench configure build run test install package clean asan tsan fuzz fuzz-build docs windows windows-test

# `make run` installs only what building and running need; the test targets add the test tools.
deps:
	@bash scripts/install-deps.sh run

test-deps:
	@bash scripts/install-deps.sh test

package-deps:
	@bash scripts/install-deps.sh package

docs-deps:
	@bash scripts/install-deps.sh docs

bench-deps:
	@bash scripts/install-deps.sh bench

# The test binaries are configured only for the test targets (they need GoogleTest).
BUILD_TESTING ?= OFF
test: BUILD_TESTING = ON

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ] || \
		! grep -qx 'BUILD_TESTING:BOOL=$(BUILD_TESTING)' $(BUILD_DIR)/CMakeCache.txt; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=$(BUILD_TESTING); \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	"$(BUILD_DIR)/NebriskTessit_artefacts/$(BUILD_TYPE)/Standalone/NebriskTessit"

# GUI tests need a display: the whole suite runs under one Xvfb server. The state fuzzer is
# built first, so the suite also runs it over its seed corpus, from whichever FUZZ_DIR it was built in.
test: test-deps build fuzz-build
	cd $(BUILD_DIR) && NEBRISK_STATE_FUZZER="$(abspath $(FUZZER))" \
		xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j 1

# For the current user: the bundles into ~/.vst3 and ~/.lv2, the app into ~/.local/bin.
install: build
	cmake --install $(BUILD_DIR) --component user --prefix "$(HOME)"

# The Debian package and the portable archive, in $(BUILD_DIR).
package: package-deps build
	cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(WINDOWS_DIR)

# docs/presets.md and its pictures, drawn from nebrisk-render's output for every factory preset.
# Debian's python3, where its matplotlib is installed (not whichever python3 comes first on PATH).
DOCS_PYTHON ?= /usr/bin/python3

docs: docs-deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target nebrisk-render NebriskPresets
	$(DOCS_PYTHON) tools/docs/presets_docs.py --render $(BUILD_DIR)/nebrisk-render \
		--states $(BUILD_DIR)/presets/state --out docs

# Both benchmarks, as the tables docs/performance.md shows: ours against the bare oversampler, and
# the built VST3 and LV2 against Debian's peers in one run. Not part of `make test`.
BENCH_SECONDS ?= 10

bench: bench-deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target nebrisk-bench nebrisk-host NebriskTessit_LV2 NebriskTessit_VST3
	bash tools/bench/bench_table.sh $(BUILD_DIR) --seconds $(BENCH_SECONDS)

# AddressSanitizer and UndefinedBehaviorSanitizer: the whole build in build-asan, then the suite
# and the validation battery on the sanitized bundles, with our CLAP host and Debian's lv2apply
# (not the other programs that load the plug-in: the foreign-host label).
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/tsan.supp:halt_on_error=0:second_deadlock_stack=1

asan: test-deps fuzz-build
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEBRISK_SANITIZE=address -DBUILD_TESTING=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SANITIZER_ENV) xvfb-run -a -s "-screen 0 1280x1024x24" \
		ctest --output-on-failure -j 1 -LE foreign-host

# ThreadSanitizer: 30 seconds of audio, editor timers, host-thread parameters, state save and
# restore and the editor's buttons at once.
tsan: test-deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEBRISK_SANITIZE=thread -DBUILD_TESTING=ON
	cmake --build build-tsan -j $(JOBS) --target NebriskStressTests
	cd build-tsan && $(SANITIZER_ENV) xvfb-run -a -s "-screen 0 1280x1024x24" \
		./NebriskStressTests --seconds 30

# The saved-state fuzzer: clang with libFuzzer and ASan/UBSan, in its own build folder.
# `make fuzz` runs it for FUZZ_SECONDS (new inputs go to $(FUZZ_DIR)/corpus, the seeds stay as they are;
# a failing input to $(FUZZ_DIR)/findings, reported again at the end with its bytes in base 64);
# an input that takes over 30 s counts as a hang.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZER = $(FUZZ_DIR)/NebriskStateFuzzer_artefacts/RelWithDebInfo/NebriskStateFuzzer

$(FUZZ_DIR)/build.ninja:
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNEBRISK_FUZZ=ON -DBUILD_TESTING=OFF

fuzz-build: test-deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) --target NebriskStateFuzzer -j $(JOBS)

fuzz: fuzz-build
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings
	touch $(FUZZ_DIR)/findings/.started
	nice -n 10 "$(FUZZER)" -max_total_time=$(FUZZ_SECONDS) -timeout=30 -dict=tests/fuzz/state.dict -print_final_stats=1 \
		-artifact_prefix=$(FUZZ_DIR)/findings/ $(FUZZ_DIR)/corpus tests/fuzz/corpus \
		|| { bash tests/fuzz/report.sh "$(FUZZER)" $(FUZZ_DIR)/findings; exit 1; }

# Windows x64: the VST3 and the app cross-built with Debian's MinGW-w64 into $(WINDOWS_DIR), and
# the zip. The factory presets are the Linux build's (its nebrisk-presets writes them), so the
# Linux build folder is configured too if it is not yet (as it is, when it is).
WINDOWS_DIR ?= build-windows

windows:
	@bash scripts/install-deps.sh windows
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=$(BUILD_TESTING); \
	fi
	cmake --build $(BUILD_DIR) -j $(JOBS) --target NebriskPresets
	@if [ ! -f $(WINDOWS_DIR)/build.ninja ]; then \
		cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
			-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/windows/mingw-w64-x86_64.cmake \
			-DNEBRISK_PRESETS_DIR=$(abspath $(BUILD_DIR))/presets; \
	fi
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The Windows build under Wine and Xvfb, compared with the Linux build's nebrisk-render, states
# and parameters (tests/windows/run.sh). Not part of `make test`.
windows-test: windows
	@bash scripts/install-deps.sh windows-test
	cmake --build $(BUILD_DIR) -j $(JOBS) --target nebrisk-render nebrisk-host NebriskTessit_VST3
	xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/windows/run.sh $(BUILD_DIR) $(WINDOWS_DIR)
