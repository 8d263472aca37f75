# The two commands for a newcomer: `make run` and `make test`.
BUILD := build
SANITIZE_BUILD := build/sanitize
JOBS := $(shell nproc)
DEMO := $(BUILD)/demo

.PHONY: all run test deps build build-sanitize dos fuzz bench clean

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

# Every test: the plain build (with the DOS program in DOSBox) and the
# sanitizer build.
test: deps build build-sanitize
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

dos: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target zantype_com

fuzz:
	@bash tests/fuzz/run.sh

bench: deps build
	@bash bench/run.sh

clean:
	rm -rf $(BUILD)
