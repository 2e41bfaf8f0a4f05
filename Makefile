# Entry points for people, agents and CI. Each target installs what it needs
# first (scripts/install-deps.sh with its own set of packages), so a fresh
# Debian 12 machine only needs `make demo` or `make test`.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_WERROR=ON
# The package sets to install and whether the tests are built: a first
# `make build` or `make demo` leaves them out (a tree configured before keeps
# its choice); `test` and `test-asan` raise both for what they depend on.
DEPS_SETS = build
TESTS = $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,OFF)

.PHONY: deps build demo test test-data test-asan bench fuzz clean install uninstall

deps:
	bash scripts/install-deps.sh $(DEPS_SETS)

build: deps
	bash scripts/fetch-render-assets.sh
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $(if $(TESTS),-DQUILLO_TESTS=$(TESTS)) >/dev/null
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	./$(BUILD_DIR)/quillo wechat convert --input examples/article.md --pretty

# Conformance examples used by the Markdown tests live in .cache/, fetched on demand.
test-data: deps
	bash scripts/fetch-test-data.sh

test test-data test-asan: DEPS_SETS = test
test test-asan: TESTS = ON
test: build test-data
	ctest --test-dir $(BUILD_DIR) -j$(JOBS) --output-on-failure
	@bash scripts/fetch-test-data.sh --status

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_DIR ?= build-asan
test-asan: deps test-data
	bash scripts/fetch-render-assets.sh
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILLO_SANITIZE=ON -DQUILLO_WERROR=ON \
	  -DQUILLO_TESTS=ON >/dev/null
	cmake --build $(ASAN_DIR) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_DIR) -j$(JOBS) --output-on-failure
	@bash scripts/fetch-test-data.sh --status

# Speed: a Release build with the benchmarks, then one table of timings,
# ratios to the floor and peak memory (scripts/bench.sh). -O2 as in the
# default build, which is what users run (g++ 12 at -O3 also reports false
# -Wrestrict warnings in std::string code); -g only adds symbols for profiling.
BENCH_DIR ?= build-bench
bench: DEPS_SETS = bench
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
	  -DQUILLO_BENCH=ON -DQUILLO_TESTS=OFF -DQUILLO_WERROR=ON $(BENCH_CMAKE_FLAGS) >/dev/null
	cmake --build $(BENCH_DIR) -j$(JOBS) --target bench
	bash scripts/bench.sh $(BENCH_DIR)

# Each libFuzzer harness under fuzz/ for FUZZ_SECONDS (built with clang-16).
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz
fuzz: DEPS_SETS = fuzz
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD_DIR=$(FUZZ_DIR) JOBS=$(JOBS) bash scripts/fuzz.sh

# Puts the program on PATH: $(PREFIX)/bin/quillo (DESTDIR for staged installs),
# and its modules in $(PREFIX)/lib/quillo, where the program looks for them
# relative to itself, with MathJax and Mermaid beside them (and Debian's
# libnode when the build used an unpacked copy). Themes are built into the
# program.
PREFIX ?= /usr/local
MODULES = quillo-highlight.so quillo-http.so quillo-math.so mermaid.min.js
UNPACKED_LIBNODE = .cache/libnode/usr/lib/x86_64-linux-gnu/libnode.so.108
install: build
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/lib/quillo
	install -m 0755 $(BUILD_DIR)/quillo $(DESTDIR)$(PREFIX)/bin/quillo
	for m in $(MODULES); do install -m 0644 $(BUILD_DIR)/$$m $(DESTDIR)$(PREFIX)/lib/quillo/$$m; done
	rm -rf $(DESTDIR)$(PREFIX)/lib/quillo/mathjax
	cp -r $(BUILD_DIR)/mathjax $(DESTDIR)$(PREFIX)/lib/quillo/mathjax
	if [ -f $(UNPACKED_LIBNODE) ]; then install -m 0644 $(UNPACKED_LIBNODE) $(DESTDIR)$(PREFIX)/lib/quillo/; fi

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/quillo
	for m in $(MODULES) libnode.so.108; do rm -f $(DESTDIR)$(PREFIX)/lib/quillo/$$m; done
	rm -rf $(DESTDIR)$(PREFIX)/lib/quillo/mathjax
	rmdir $(DESTDIR)$(PREFIX)/lib/quillo 2>/dev/null || true

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
