# `make run`, `make test` and `make bench` each install what is missing,
# configure and build first, so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build run demo test bench format clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	@bash scripts/run.sh $(BUILD_DIR)/src/orvelune $(BUILD_DIR)/demo/orvelune_demo $(BUILD_DIR)/demo

demo: build
	@bash scripts/demo.sh $(BUILD_DIR)/demo/orvelune_demo $(BUILD_DIR)/demo

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

bench: build
	@$(BUILD_DIR)/bench/core_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@$(BUILD_DIR)/bench/app_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null

format:
	@clang-format -i src/*.h src/*.cpp tests/*.cpp bench/*.cpp

clean:
	@rm -rf $(BUILD_DIR)
