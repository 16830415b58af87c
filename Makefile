# `make run`, `make test` and `make bench` each install what is missing,
# configure and build first, so they work on a fresh Debian 12 machine.
# `make run` installs and builds only the program (and, without a display,
# the demo that stands in for it); `make test` adds the tests' packages and
# builds everything; `make bench` adds Google Benchmark.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
HEADLESS := $(if $(DISPLAY)$(WAYLAND_DISPLAY),,yes)

.PHONY: all deps deps-run deps-demo deps-bench configure build run demo soak test test-asan bench install \
	package format check-format clean

all: build

# PipeWire's ALSA plugin, which the PipeWire tests load, is unpacked into the
# build tree where PulseAudio keeps the pipewire-alsa package away.
deps:
	@bash scripts/install-deps.sh test
	@bash scripts/pipewire-test-setup.sh $(BUILD_DIR)/test-deps/pipewire-alsa

deps-run:
	@bash scripts/install-deps.sh run

deps-demo:
	@bash scripts/install-deps.sh demo

deps-bench:
	@bash scripts/install-deps.sh bench

CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

configure: deps-run
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD_DIR)

run: deps-run
	@$(CONFIGURE)
	@cmake --build $(BUILD_DIR) --target orvelune $(if $(HEADLESS),orvelune_demo)
	@bash scripts/run.sh $(BUILD_DIR)/src/orvelune $(BUILD_DIR)/demo/orvelune_demo $(BUILD_DIR)/demo

demo: deps-demo
	@$(CONFIGURE)
	@cmake --build $(BUILD_DIR) --target orvelune_demo
	@bash scripts/demo.sh $(BUILD_DIR)/demo/orvelune_demo $(BUILD_DIR)/demo

MINUTES ?= 3
soak: deps-demo
	@$(CONFIGURE)
	@cmake --build $(BUILD_DIR) --target orvelune_soak
	@xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/soak/orvelune_soak $(MINUTES) $(SEED) 2>/dev/null

test: deps
	@$(CONFIGURE) -DORVELUNE_REQUIRE_TESTS=ON -DORVELUNE_REQUIRE_BENCH=ON
	@cmake --build $(BUILD_DIR)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

# `make install [PREFIX=/usr/local] [DESTDIR=/staging]`; `make package` builds
# a Debian package in the build directory.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_DIR ?= build-asan
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DORVELUNE_REQUIRE_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build $(ASAN_DIR)
	@ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure --label-exclude 'install|pipewire|desktop'

bench: deps-bench
	@$(CONFIGURE) -DORVELUNE_REQUIRE_BENCH=ON
	@cmake --build $(BUILD_DIR) --target core_bench app_bench orvelune
	@$(BUILD_DIR)/bench/core_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@$(BUILD_DIR)/bench/app_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null
	@bash bench/library_memory.sh $(BUILD_DIR)/src/orvelune

# The C++ sources as clang-format lays them out; check-format fails on any
# that differ, and format lays them out so.
FORMATTED = $(shell find src tests bench soak tools demo -name '*.h' -o -name '*.cpp')
format: deps
	@clang-format -i $(FORMATTED)

check-format: deps
	@clang-format --dry-run --Werror $(FORMATTED)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)
