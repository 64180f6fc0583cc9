# Two entry points on a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= -1

.PHONY: all deps page native build run test test-native test-page bench fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

page: deps
	cd web && npm run build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

native: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j$(JOBS)

build: page native

run: build
	bash tools/run-standalone.sh $(BUILD_DIR)

test: build
	bash tools/run-tests.sh $(BUILD_DIR)

bench: build
	bash tools/run-bench.sh $(BUILD_DIR)

# Its own clang build with the sanitizers; each harness runs FUZZ_SECONDS (or FUZZ_RUNS inputs).
fuzz: deps
	JOBS=$(JOBS) FUZZ_RUNS=$(FUZZ_RUNS) bash tools/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) web/dist web/dist-node
