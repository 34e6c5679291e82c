# Thin wrapper over CMake: `make run` and `make test` are all a newcomer needs.

BUILD      := build
ASAN_BUILD := build-sanitize
PACKAGES   := g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev git pre-commit patch \
              libtomlplusplus-dev \
              qt6-base-dev libxcb1-dev fonts-dejavu-core fonts-liberation \
              xvfb xauth openbox x11-utils dpkg-dev file lintian acl attr clang-format
WIN_BUILD    := build-windows
# wine64 runs the programs; setpriv (util-linux) and useradd (passwd) give
# wine its unprivileged user; locales has the Japanese locale whose code
# page the double-byte tests need; fonts-wine has the window's "MS Sans
# Serif", and xvfb-run (xvfb, xauth) gives the window's tests a display;
# script (bsdutils) gives strakel-cli.exe a terminal, and so a console;
# wixl and msitools (msibuild, msiinfo) build and read the installer;
# libtomlplusplus-dev's headers serve the Windows build too.
WIN_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine util-linux passwd \
                locales xvfb xauth bsdutils wixl msitools libtomlplusplus-dev
WIN_ZIP      := $(WIN_BUILD)/strakel-windows-x86_64.zip

# A compiler warning fails the build in CI (CI=true in its environment), not
# on a developer's machine, where a newer compiler may warn of more; `make
# test WERROR=ON` tries CI's setting. A build folder made with the other
# setting is configured again.
WERROR := $(if $(filter true,$(CI)),ON,OFF)

# The C++ files that .clang-format lays out.
FORMAT_FILES := git ls-files -z -- 'source/*.cpp' 'source/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h'

.PHONY: all deps build run test test-sanitize package bench format format-check clean \
        deps-windows windows test-windows package-windows

all: build

# $(call configure,FOLDER,CMAKE-OPTIONS) configures the build folder when it
# has no build files yet or was made with another WERROR.
define configure
	@if [ ! -f $(1)/build.ninja ] || ! grep -qx 'STRAKEL_WERROR:BOOL=$(WERROR)' $(1)/CMakeCache.txt; then \
	  echo cmake -S . -B $(1) -G Ninja $(2) -DSTRAKEL_WERROR=$(WERROR); \
	  cmake -S . -B $(1) -G Ninja $(2) -DSTRAKEL_WERROR=$(WERROR); \
	fi
endef

# $(call install-missing,PACKAGES) installs those of the Debian packages that
# are missing: as root directly, otherwise through sudo when that needs no
# password; else one line says what to run.
define install-missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then sudo=; \
	  elif sudo -n true 2>/dev/null; then sudo="sudo -n"; \
	  else echo "Missing packages; run: sudo apt-get update && sudo apt-get install -y" $$missing; exit 1; fi; \
	  echo "Installing:" $$missing; \
	  $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

build: deps
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(BUILD)

run: build
	@if [ -x $(BUILD)/strakel ]; then ./$(BUILD)/strakel; else echo "The window program is not built yet."; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

# The Debian package, in $(BUILD), checked by lintian.
package: build
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/strakel_*.deb

test-sanitize: deps
	$(call configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DSTRAKEL_SANITIZE=ON)
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$$(nproc)

bench: build
	./$(BUILD)/bench/filter_bench
	./$(BUILD)/bench/binary_form_bench

# Lays out every C++ file as .clang-format says; format-check changes
# nothing and fails, naming each place, where a file is laid out otherwise.
format:
	$(call install-missing,clang-format)
	$(FORMAT_FILES) | xargs -0 clang-format -i

format-check:
	$(call install-missing,clang-format)
	$(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror

# Windows: cross-built with mingw-w64, tested under wine.
deps-windows:
	$(call install-missing,$(WIN_PACKAGES))

windows: deps-windows
	$(call configure,$(WIN_BUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
	cmake --build $(WIN_BUILD)

# One wineserver for the whole run: otherwise each test waits seconds for
# wine's helpers to start and to stop. The window's tests show it on one X
# server for the whole run, open to the unprivileged wine user (-ac).
# Where a folder above the build lets no other user pass (a clone in root's
# home), the run sees it opened, in a mount namespace of its own.
test-windows: windows
	cmake/open-path-for-others $(WIN_BUILD) env STRAKEL_WINE_DISPLAY=1 xvfb-run --auto-servernum --server-args="-ac -screen 0 1024x768x24 -nolisten tcp" sh -c '\
	  $(WIN_BUILD)/wine-run --start-server; \
	  ctest --test-dir $(WIN_BUILD) --output-on-failure -j$$(nproc); \
	  status=$$?; $(WIN_BUILD)/wine-run --stop-server; exit $$status'

# The programs (the .exe files at the top of the build) with README and
# LICENSE; the installer, strakel-VERSION-x64.msi, comes with the build.
package-windows: windows
	$(call install-missing,zip)
	rm -f $(WIN_ZIP)
	zip -q -j $(WIN_ZIP) $(WIN_BUILD)/*.exe README.md LICENSE
	@echo "Written: $(WIN_ZIP)"
	@echo "Written: $(WIN_BUILD)/strakel-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WIN_BUILD)/CMakeCache.txt)-x64.msi"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD)
