#!/usr/bin/env bash
# The prepared-report file reader's fuzz test (CTest fuzz.prepared_file):
#   run-prepared-file-fuzz.sh FUZZ_BUILD_DIR SECONDS [SKIP_REASON]
# 1. writes the seed corpus (small valid files of every element kind);
# 2. replays every seed and every input earlier runs kept, once each;
# 3. fuzzes for SECONDS, keeping new inputs in the build folder's corpus.
# A crash, a sanitizer report, a broken promise of the reader or an input running over 10 s fails
# the test, naming the input libFuzzer saved. Exit 77 (skipped) with the reason when the fuzz
# build is not there because the toolchain is missing.
set -euo pipefail

bin=${1:?fuzz build folder}
seconds=${2:-30}
reason=${3:-}

if [[ -n $reason ]]; then
  echo "fuzz.prepared_file skipped: $reason"
  exit 77
fi
for program in prepared_file_fuzz prepared_file_seeds; do
  if [[ ! -x $bin/$program ]]; then
    echo "fuzz.prepared_file: $bin/$program was not built (build the target kivo_prepared_file_fuzz)" >&2
    exit 1
  fi
done

work=$bin/run
seeds=$work/seeds
corpus=$work/corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$bin/prepared_file_seeds" "$seeds"
echo "fuzz.prepared_file: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) kept inputs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# libFuzzer reports a failure with exit status 77 by default, which CTest would take for a skip.
common=(-error_exitcode=1 -timeout_exitcode=1 -timeout=10 -rss_limit_mb=2048 "-artifact_prefix=$work/" -print_final_stats=1)

echo "== replay"
"$bin/prepared_file_fuzz" "${common[@]}" -runs=0 "$corpus" "$seeds"
echo "== fuzz for ${seconds}s"
"$bin/prepared_file_fuzz" "${common[@]}" -max_total_time="$seconds" "$corpus" "$seeds"
