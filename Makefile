# Two commands for a new machine: `make run` and `make test`. Both install what is missing first.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE  ?= $(BUILD)/sample

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The window's open dialog starts in the folder it is started from when that folder holds a QX file.
run: build
	$(BUILD)/bin/qxfont sample $(SAMPLE)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  cd "$(SAMPLE)" && exec "$(abspath $(BUILD))/bin/qxfont-editor"; \
	else \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): the window cannot open here."; \
	  echo "The sample job, as qxfont info shows it:"; \
	  $(BUILD)/bin/qxfont info $(SAMPLE)/demo.qx; \
	fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Benchmarks (not part of test): row conversion speed, the Generate pass in memory, the whole process
# against cp (and, flushing, against dd conv=fsync) on two 31 MiB job shapes in interleaved rounds
# (ROUNDS=N, default 25), and peak memory on a 31 MiB and a 150 MiB job.
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target qxfont qxfont-bench qxfont-runstat
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
