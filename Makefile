# Entry points for people, agents and CI. Each target installs what it needs
# first, so a fresh Debian 12 machine only needs `make demo` or `make test`.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_WERROR=ON

.PHONY: deps build demo test test-data test-asan bench fuzz clean install uninstall

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	./$(BUILD_DIR)/quillo wechat convert --input examples/article.md --pretty

# Conformance examples used by the Markdown tests live in .cache/, fetched on demand.
test-data: deps
	@if [ -x scripts/fetch-test-data.sh ]; then bash scripts/fetch-test-data.sh; fi

test: build test-data
	ctest --test-dir $(BUILD_DIR) -j$(JOBS) --output-on-failure

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_DIR ?= build-asan
test-asan: deps test-data
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILLO_SANITIZE=ON -DQUILLO_WERROR=ON >/dev/null
	cmake --build $(ASAN_DIR) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_DIR) -j$(JOBS) --output-on-failure

# Speed: a Release build with the benchmarks, then one table of timings,
# ratios to the floor and peak memory (scripts/bench.sh). -O2 as in the
# default build, which is what users run (g++ 12 at -O3 also reports false
# -Wrestrict warnings in std::string code); -g only adds symbols for profiling.
BENCH_DIR ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
	  -DQUILLO_BENCH=ON -DQUILLO_WERROR=ON >/dev/null
	cmake --build $(BENCH_DIR) -j$(JOBS) --target bench
	bash scripts/bench.sh $(BENCH_DIR)

# Each libFuzzer harness under fuzz/ for FUZZ_SECONDS (built with clang-16).
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD_DIR=$(FUZZ_DIR) JOBS=$(JOBS) bash scripts/fuzz.sh

# Puts the program on PATH: $(PREFIX)/bin/quillo (DESTDIR for staged installs).
# Themes are built into the program, so the binary is all there is to copy.
PREFIX ?= /usr/local
install: build
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 0755 $(BUILD_DIR)/quillo $(DESTDIR)$(PREFIX)/bin/quillo

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/quillo

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
