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

run: build
	$(BUILD)/bin/qxfont sample $(SAMPLE)
	$(BUILD)/bin/qxfont info $(SAMPLE)/demo.qx

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Benchmarks (not part of test): row conversion speed, the Generate pass in memory, the whole process
# against cp on a 31 MiB job, and peak memory on a 31 MiB and a 150 MiB job.
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target qxfont qxfont-bench
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
