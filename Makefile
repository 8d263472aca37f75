# The two commands for a newcomer: `make run` and `make test`.
BUILD := build
SANITIZE_BUILD := build/sanitize
JOBS := $(shell nproc)
DEMO := $(BUILD)/demo
CONFIGURE := cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: all run run-dos run-pc test test-stress deps deps-run build build-sanitize dos dos-floppy install deb \
	fuzz bench check-fresh format-check clean

all: build

# What running needs (compiler, CMake, Ninja); what the tests need besides.
deps-run:
	@bash tools/install-deps.sh run

deps:
	@bash tools/install-deps.sh test

# Configures the build tree once; `make run` alone leaves the tests out, so
# that it needs no test tools.
$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) -DBUILD_TESTING=OFF

build:
	@grep -q '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

$(SANITIZE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANTYPE_SANITIZE=ON \
	  -DBUILD_TESTING=ON

build-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# Builds, creates the demo disk images once, and starts the editor on them.
run: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zantype make_demo_images
	@test -f $(DEMO)/hd0.img || $(BUILD)/make_demo_images $(DEMO)
	$(BUILD)/zantype --unit D --log $(DEMO)/events.log $(DEMO)/hd0.img $(DEMO)/hd1.img

# The same editor as ZANTYPE.COM in a DOSBox window, on demo disks of its
# own under build/dosdemo/, with the unit driver's stand-in at D:. Without a
# display that opens it stops before building anything.
run-dos:
	@bash platform/dos/run-dos.sh --check-display
	@$(MAKE) --no-print-directory deps build
	@bash platform/dos/run-dos.sh $(BUILD)

# The same editor as ZANTYPE.COM on a PC BIOS (SeaBIOS in QEMU) in this
# terminal, on demo disks of its own under build/pcdemo/: a ZAN move
# restarts the machine into the new partition.
run-pc: deps build
	@bash tests/pc/run-pc-demo.sh $(BUILD)

# Every test: the plain build (with the DOS program in DOSBox) and the
# sanitizer build.
test: deps build build-sanitize
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Both suites STRESS_RUNS times (default 3) with ctest -j at twice the
# cores while a busy loop runs on every core; lists each test that failed in
# any run with its output.
test-stress: deps build build-sanitize
	@bash tools/stress.sh $(BUILD) $(SANITIZE_BUILD)

dos: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target zantype_com

# A 1.44 MB FAT floppy image with ZANTYPE.COM, for a PC or an emulator.
dos-floppy: deps dos
	@bash platform/dos/make-floppy.sh $(BUILD)/zantype-floppy.img $(BUILD)/ZANTYPE.COM

# sbin/zantype (stripped), share/man/man8/zantype.8.gz, share/zantype/ZANTYPE.COM,
# the bash completion and the copyright file under PREFIX (DESTDIR is
# honoured too; both may hold blanks). Needs only what `make run` needs.
install:
	@if [ -z "$(PREFIX)" ]; then \
	  echo "make install: PREFIX is empty; name the folder to install under," \
	    "for instance PREFIX=/usr/local" >&2; exit 2; fi
	@bash tools/install-deps.sh run
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target zantype zantype_com
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package build/zantype_VERSION_ARCH.deb, by CPack: what
# `make install` installs, under /usr.
deb:
	@bash tools/install-deps.sh test
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target zantype zantype_com
	cd $(BUILD) && cpack --config CPackConfig.cmake

fuzz:
	@bash tests/fuzz/run.sh

bench: deps build
	@bash bench/run.sh

# `make test`, `make run` and the package of `make deb` on a minimal Debian
# made afresh (a few minutes).
check-fresh:
	@bash tools/fresh-machine.sh

# clang-format's style (.clang-format) over every tracked C++ file: a file it
# would change fails the check. .ci/run runs it before make test.
format-check:
	@bash tools/install-deps.sh format
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD)
