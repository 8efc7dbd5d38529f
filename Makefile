# make run    install what is missing, build, start the program in this folder
# make test   install what is missing, build (warnings are errors), run every test
# make bench  install what is missing, build, print the benchmarks' BENCH lines
# make fuzz   install clang, build the fuzz target, fuzz the text block loader for FUZZ_SECONDS
# make windows  install mingw-w64 and wine, cross-build rasprobe.exe for 32-bit and 64-bit Windows
#               and dialtally.exe for 32-bit Windows, laid out in dist/windows/ and zipped
# make package  build the Debian package in build/package/

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

WIN32_DIR ?= build-win32
WIN64_DIR ?= build-win64
WINAPP_DIR ?= build-winapp
WINDIST_DIR ?= dist/windows

.PHONY: all deps configure build run test bench fuzz format clean windows windows-build package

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

windows:
	@scripts/install-deps --windows
	$(MAKE) windows-build

windows-build:
	cmake -S cross/rasprobe -B $(WIN32_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake
	cmake --build $(WIN32_DIR) -j $(JOBS)
	cmake -S cross/rasprobe -B $(WIN64_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake
	cmake --build $(WIN64_DIR) -j $(JOBS)
	@if ! qt=$$(scripts/qt-mingw); then \
		if [ -n "$(WINDOWS_APP_OPTIONAL)" ]; then \
			echo "windows: no Qt for Windows here; the program itself is not cross-built"; exit 0; \
		fi; exit 1; \
	fi; \
	set -e; \
	cmake -S . -B $(WINAPP_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$$qt/lib/cmake/Qt6/qt.toolchain.cmake \
		-DQT_CHAINLOAD_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake \
		-DCMAKE_PREFIX_PATH=$$qt -DQT_HOST_PATH=/usr \
		-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
		-DDIALTALLY_BUILD_TESTS=OFF -DDIALTALLY_BUILD_BENCH=OFF -DDIALTALLY_WERROR=ON; \
	cmake --build $(WINAPP_DIR) -j $(JOBS); \
	scripts/windows-dist $(WINAPP_DIR) $$qt $(WINDIST_DIR)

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
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(WIN32_DIR) $(WIN64_DIR) $(WINAPP_DIR) dist
