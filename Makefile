# Two entry points on a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps page native build run test test-native test-page bench clean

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

clean:
	rm -rf $(BUILD_DIR) web/dist
