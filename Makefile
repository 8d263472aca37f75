# The two commands for a newcomer: `make run` and `make test`.
BUILD := build
SANITIZE_BUILD := build/sanitize
JOBS := $(shell nproc)
DEMO := $(BUILD)/demo
PREFIX ?= /usr/local

.PHONY: all run run-dos test deps build build-sanitize dos dos-floppy install fuzz bench clean

all: build

deps:
	@bash tests/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(SANITIZE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANTYPE_SANITIZE=ON

build-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# Builds, creates the demo disk images once, and starts the editor on them.
run: deps build
	@test -f $(DEMO)/hd0.img || $(BUILD)/make_demo_images $(DEMO)
	$(BUILD)/zantype --unit D --log $(DEMO)/events.log $(DEMO)/hd0.img $(DEMO)/hd1.img

# The same editor as ZANTYPE.COM in a DOSBox window, on demo disks of its
# own under build/dosdemo/, with the unit driver's stand-in at D:.
run-dos: deps build
	@bash platform/dos/run-dos.sh $(BUILD)

# Every test: the plain build (with the DOS program in DOSBox) and the
# sanitizer build.
test: deps build build-sanitize
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

dos: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target zantype_com

# A 1.44 MB FAT floppy image with ZANTYPE.COM, for a PC or an emulator.
dos-floppy: dos
	@bash platform/dos/make-floppy.sh $(BUILD)/zantype-floppy.img $(BUILD)/ZANTYPE.COM

# bin/zantype, share/man/man1/zantype.1, share/zantype/ZANTYPE.COM under
# PREFIX (DESTDIR is honoured too).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

fuzz:
	@bash tests/fuzz/run.sh

bench: deps build
	@bash bench/run.sh

clean:
	rm -rf $(BUILD)
