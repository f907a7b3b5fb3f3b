# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
RUN_ROOT ?= $(CURDIR)/run
CMAKE_FLAGS ?=
# The programs `make run` builds: it starts kivo, and kivoutil shares its libraries. Tests and
# benchmarks are built by `make test` only.
PROGRAMS ?= kivo kivoutil
export CCACHE_SLOPPINESS = pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test deps configure programs build clean

deps:
	@scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything: the programs, every test and the benchmarks (compiled here so that they never rot).
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Starts Kivo on the data folder under ./run (settings in ./run/config).
run: programs
	@scripts/run-settings.sh $(RUN_ROOT)/config/kivo.ini $(RUN_ROOT)
	KIVO_CONFIG_DIR=$(RUN_ROOT)/config KIVO_DATA_ROOT=$(RUN_ROOT) $(BUILD)/app/kivo

# Every test, the set-up check among them (tests/setup: the package list against this build).
test: CMAKE_FLAGS += -DKIVO_WERROR=ON
test: build
	@scripts/with-postgres.sh ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

clean:
	rm -rf $(BUILD)

# Builds and runs every benchmark beside a throwaway PostgreSQL; `make test` builds them but runs none.
.PHONY: bench
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kivo_bench
	@QT_QPA_PLATFORM=offscreen scripts/with-postgres.sh sh -c \
	  'for b in $(BUILD)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done'
