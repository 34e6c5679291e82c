# Thin wrapper over CMake: `make run` and `make test` are all a newcomer needs.

BUILD      := build
ASAN_BUILD := build-sanitize
PACKAGES   := g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
              qt6-base-dev libxcb1-dev fonts-dejavu-core fonts-dejavu-extra \
              xvfb xauth openbox x11-utils dpkg-dev file lintian

.PHONY: all deps build run test test-sanitize package bench clean

all: build

# Installs the Debian packages that are missing: as root directly, otherwise
# through sudo when that needs no password; else one line says what to run.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then sudo=; \
	  elif sudo -n true 2>/dev/null; then sudo="sudo -n"; \
	  else echo "Missing packages; run: sudo apt-get update && sudo apt-get install -y" $$missing; exit 1; fi; \
	  echo "Installing:" $$missing; \
	  $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	@if [ -x $(BUILD)/strakel ]; then ./$(BUILD)/strakel; else echo "The window program is not built yet."; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

# The Debian package, in $(BUILD), checked by lintian.
package: build
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/strakel_*.deb

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTRAKEL_SANITIZE=ON

test-sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$$(nproc)

bench: build
	./$(BUILD)/bench/filter_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
