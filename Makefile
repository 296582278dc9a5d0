# make run: install what is missing, build, run.  make test: the same, then every test.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: run examples test deps build build-test bench package clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

PROBE := $(RELEASE_DIR)/tools/probe/korva-probe
REQUEST ?= examples/request.json

KORVA := $(RELEASE_DIR)/app/src/shell/korva

# The window when a display is there; without one, the address of the interface to open.
run: build
	@$(KORVA)

# Reads the example request the way run_optimization will, and packs the example plan.
examples: build
	@echo "sheet:  $$($(PROBE) args run_optimization sheet StockSheet < $(REQUEST))"
	@echo "areas:  $$($(PROBE) args run_optimization areas list:TargetArea < $(REQUEST))"
	@echo "config: $$($(PROBE) args run_optimization config OptimizationConfig < $(REQUEST))"
	@echo "validation: $$($(PROBE) call validate_request < $(REQUEST))"
	@echo "packing examples/pack.json: $$($(PROBE) call pack_portfolio < examples/pack.json)"

build-test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# The Debian package of the release build: build/release/korva_X.Y.Z_<arch>.deb.
package: build
	@cmake --build $(RELEASE_DIR) --target package

bench: build
	@echo "Benchmarks are in $(RELEASE_DIR)/bench"

clean:
	rm -rf build
