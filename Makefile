# The front door: `make run`, `make test`, `make bench`.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all abhaengigkeiten build run test test-asan test-tsan format-pruefen bench clean

all: build

abhaengigkeiten:
	@werkzeuge/abhaengigkeiten

build: abhaengigkeiten
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@werkzeuge/starten $(BUILD)

# The whole suite, then the core suites again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	@BUILD=$(BUILD) werkzeuge/tests-ausfuehren
	@werkzeuge/asan-tests asan

test-asan: abhaengigkeiten
	@werkzeuge/asan-tests asan

# The core suites under ThreadSanitizer (GLib and libsecret suppressed: not built for it).
test-tsan: abhaengigkeiten
	@werkzeuge/asan-tests tsan

# Whether the files changed against main follow .clang-format.
format-pruefen:
	@werkzeuge/format-pruefen

bench: abhaengigkeiten
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WERROR=OFF -DTARNWICK_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench
	@for b in $(BUILD)-bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-bench build-asan build-tsan build-produkt
