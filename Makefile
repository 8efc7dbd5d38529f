# make run    install what is missing, build, start the program in this folder
# make test   install what is missing, build (warnings are errors), run every test
# make check  the quick loop: build (warnings are errors) and run the unit tests only; no wine,
#             no Windows builds, no end-to-end tests (those run with: cd build && ctest -L e2e)
# make bench  install what is missing, build, print the benchmarks' BENCH lines
# make fuzz   install clang, build the fuzz target, fuzz the text block loader for FUZZ_SECONDS
# make windows  install mingw-w64, NSIS and wine; cross-build rasprobe.exe and dialtally.exe for
#               32-bit and 64-bit Windows, laid out in dist/windows-x86/ and -x64/, zipped, and
#               their installers dist/dialtally-VERSION-setup-x86.exe and -x64.exe
# make package  build the Debian package in build/package/

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Optimized, without debugging data (a quarter of the build's time); for a debugger:
# make CMAKE_FLAGS=-DCMAKE_BUILD_TYPE=Debug
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60


.PHONY: all deps configure build run test check bench fuzz format clean windows windows-build package

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/dialtally $(ARGS)

test:
	@scripts/install-deps --windows
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DDIALTALLY_WERROR=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	$(MAKE) windows-build WINDOWS_APP_OPTIONAL=1
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

check:
	@scripts/install-deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DDIALTALLY_WERROR=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest -LE e2e --output-on-failure -j $(JOBS)

windows:
	@scripts/install-deps --windows
	$(MAKE) windows-build

windows-build:
	scripts/windows-build $(if $(WINDOWS_APP_OPTIONAL),--optional)

package: build
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

bench: build
	@scripts/install-deps --bench
	bench/run-benchmarks $(BUILD_DIR)

fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DDIALTALLY_FUZZ=ON -DDIALTALLY_BUILD_TESTS=OFF -DDIALTALLY_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_textblocklist
	mkdir -p $(FUZZ_DIR)/corpus
	$(FUZZ_DIR)/fuzz/fuzz_textblocklist -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=512 \
		-timeout=5 -max_len=65536 -artifact_prefix=$(FUZZ_DIR)/ $(FUZZ_DIR)/corpus fuzz/seeds

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) build-win32 build-win64 build-winapp32 build-winapp64 dist
