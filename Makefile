# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
RUN_ROOT ?= $(CURDIR)/run
CMAKE_FLAGS ?=
# The programs `make run` builds: it starts kivo, and kivoutil shares its libraries. Tests and
# benchmarks are built by `make test` only.
PROGRAMS ?= kivo kivoutil
# The programs and the tests are compiled with clang-14: the same sources in half or less of GCC
# 12's processor time, at half its memory. `make test-asan` keeps the default compiler (GCC), so
# every source is built by both (each must build under -Werror with either).
COMPILERS ?= -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
export CCACHE_SLOPPINESS = pch_defines,time_macros,include_file_mtime,include_file_ctime
# The compiler cache keyed on paths below this checkout, not on where it lies: a clean clone in
# another folder (CI's) reuses what was compiled here.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR = 1

.PHONY: run test test-asan check-gcc deps configure programs build clean

deps:
	@scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(COMPILERS) $(CMAKE_FLAGS) >/dev/null

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything: the programs, every test and the benchmarks (compiled here so that they never rot).
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Starts Kivo on the data folder under ./run (settings in ./run/config).
run: programs
	@scripts/run-settings.sh $(RUN_ROOT)/config/kivo.ini $(RUN_ROOT)
	KIVO_CONFIG_DIR=$(RUN_ROOT)/config KIVO_DATA_ROOT=$(RUN_ROOT) $(BUILD)/app/kivo

# Every test, the set-up check among them (tests/setup: the package list against this build). The
# benchmarks are compiled without optimisation here: only `make bench` runs them. Debug information
# is line tables only (KIVO_DEBUG_INFO), which is what a failure's backtrace needs.
test: CMAKE_FLAGS += -DKIVO_WERROR=ON -DKIVO_BENCH_OPTIMIZE=OFF -DKIVO_DEBUG_INFO=lines
test: build
	@scripts/with-postgres.sh ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 900

# GCC's front end over every source of the clang build, warnings as errors (scripts/check-gcc.py):
# what GCC alone rejects shows here before `make test-asan` meets it. It makes no code, so the
# warnings GCC gives only while optimising are still the sanitizer run's to find.
check-gcc: build
	@scripts/check-gcc.py $(BUILD) $(JOBS)

# The same tests under AddressSanitizer and UBSan, in a build folder of their own: any report of
# either ends its test, and leaks are reported when a test process ends (scripts/lsan.supp holds
# what the system libraries leak, never ours).
ASAN_BUILD ?= $(BUILD)-asan
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DKIVO_ASAN=ON -DKIVO_WERROR=ON -DKIVO_BUILD_BENCH=OFF -DKIVO_DEBUG_INFO=lines $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  scripts/with-postgres.sh ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 1800

clean:
	rm -rf $(BUILD)

# Builds and runs every benchmark beside a throwaway PostgreSQL; `make test` builds them but runs none.
.PHONY: bench
bench: CMAKE_FLAGS += -DKIVO_BENCH_OPTIMIZE=ON
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kivo_bench
	@QT_QPA_PLATFORM=offscreen scripts/with-postgres.sh sh -c \
	  'for b in $(BUILD)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done'
