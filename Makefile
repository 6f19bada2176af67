# The front door: `make run`, `make test`, `make bench`.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all abhaengigkeiten build run test bench clean

all: build

abhaengigkeiten:
	@werkzeuge/abhaengigkeiten

build: abhaengigkeiten
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@werkzeuge/starten $(BUILD)

test: build
	@BUILD=$(BUILD) werkzeuge/tests-ausfuehren

bench: abhaengigkeiten
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WERROR=OFF >/dev/null
	@cmake --build $(BUILD)-bench
	@for b in $(BUILD)-bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-bench
