# Two commands for a new machine: `make run` and `make test`. Both install what is missing first
# (`make deps`, Debian and Ubuntu). The other targets install nothing: they say what is missing and stop.
# The configurations are the presets of CMakePresets.json: dev here, release for the package, debug for
# a debugger and the tools that read compile_commands.json.
BUILD   ?= build
DEB_BUILD ?= build-deb
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE  ?= $(BUILD)/sample

.PHONY: all deps build run test bench deb windows format check-format tidy clean

all: build

deps:
	@scripts/deps.sh

build:
	@scripts/deps.sh --check build
	cmake --preset dev -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# The window on the sample job in $(SAMPLE), made there on the first run and whenever the build makes a new
# qxfont (and reused otherwise); without a display, the job as `qxfont info` shows it.
run: deps
	@$(MAKE) --no-print-directory build
	scripts/run-sample.sh $(BUILD)/bin $(SAMPLE)

test: deps
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Benchmarks (not part of test): row conversion speed, the Generate pass in memory, the whole process
# against cp (and, flushing, against dd conv=fsync) on two 31 MiB job shapes in interleaved rounds
# (ROUNDS=N, default 25), peak memory on a 31 MiB and a 150 MiB job, and generate's own file calls
# replayed alone against cp (the floor under its time); then where users wait (--check against its reads,
# a run over existing outputs against a fresh one, -j over many jobs, the window's tick).
bench:
	@scripts/deps.sh --check bench
	cmake --preset dev -B $(BUILD) -DQX_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target qxfont qxfont-bench qxfont-runstat qxfont-ioreplay qxfont-window-bench
	bench/run.sh $(BUILD)

# The Debian package, into $(BUILD): the programs alone (no tests), Release, warnings not treated as errors,
# with the distribution's hardening flags; CPack strips the programs and works out the dependencies.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	@scripts/deps.sh --check deb
	cmake --preset release -B $(DEB_BUILD) \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/package/*.deb
	cd $(DEB_BUILD) && cpack -G DEB -B package
	mkdir -p $(BUILD)
	rm -f $(BUILD)/qxfont-editor_*.deb
	cp $(DEB_BUILD)/package/*.deb $(BUILD)/
	@echo "Package: $$(ls $(BUILD)/*.deb)"

# qxfont.exe and the window, qxfont-editor.exe, for 64-bit Windows, cross-built with MinGW-w64 and linked
# statically (each one file that runs on a clean Windows 10/11), the zip of qxfont.exe with the README, the
# licence and the JSON description, and the installer of both, into $(WIN_BUILD), with the tests of the
# core, the command line and the window. The window's static Qt is built from Debian's source once a
# machine, into the user's cache (scripts/deps.sh windows; minutes). scripts/test-windows.sh runs the
# programs under Wine and `ctest --preset windows` the tests (.ci/run does both).
WIN_BUILD ?= build-windows
windows:
	@scripts/deps.sh windows
	cmake --preset windows -B $(WIN_BUILD)
	cmake --build $(WIN_BUILD) -j $(JOBS)
	@echo "Built: $(WIN_BUILD)/bin/qxfont.exe, $(WIN_BUILD)/bin/qxfont-editor.exe, $$(ls $(WIN_BUILD)/qxfont-*-windows-x86_64.zip) and $$(ls $(WIN_BUILD)/qxfont-editor-*-windows-x86_64-setup.exe)"

# The C++ sources in the format .clang-format describes: `format` rewrites them, `check-format` (run by CI)
# fails on any difference.
SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	@scripts/deps.sh --check format
	clang-format -i $(SOURCES)
check-format:
	@scripts/deps.sh --check format
	@clang-format --dry-run --Werror $(SOURCES) && echo "The sources are formatted as .clang-format says."

# The checks of .clang-tidy on every C++ source of the core, the command line and the window, as the debug
# preset compiles them (run by CI).
tidy:
	@scripts/deps.sh --check all
	cmake --preset debug
	scripts/tidy.sh build-debug $(JOBS)

clean:
	rm -rf $(BUILD) $(DEB_BUILD) $(WIN_BUILD)
