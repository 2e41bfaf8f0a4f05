# Entry points for people, agents and CI. Each target installs what it needs
# first, so a fresh Debian 12 machine only needs `make demo` or `make test`.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_WERROR=ON

.PHONY: deps build demo test test-data clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	./$(BUILD_DIR)/quillo version --pretty

# Conformance examples used by the Markdown tests live in .cache/, fetched on demand.
test-data: deps
	@if [ -x scripts/fetch-test-data.sh ]; then bash scripts/fetch-test-data.sh; fi

test: build test-data
	ctest --test-dir $(BUILD_DIR) -j$(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD_DIR)
