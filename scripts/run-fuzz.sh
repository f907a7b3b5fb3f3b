#!/usr/bin/env bash
# A fuzz test (CTest fuzz.NAME, registered by kivo_add_fuzz_target in cmake/KivoFuzz.cmake):
#   run-fuzz.sh NAME FUZZ_BUILD_DIR SECONDS [SKIP_REASON]
# 1. writes the seed corpus (NAME_seeds);
# 2. replays every seed and every input earlier runs kept, once each;
# 3. fuzzes NAME_fuzz for SECONDS, keeping new inputs in the build folder's corpus.
# A crash, a sanitizer report, a broken promise of the reader or an input running over 10 s fails
# the test, naming the input libFuzzer saved. Exit 77 (skipped) with the reason when the fuzz
# build is not there because the toolchain is missing.
set -euo pipefail

name=${1:?fuzz target name}
bin=${2:?fuzz build folder}
seconds=${3:-30}
reason=${4:-}
test=fuzz.$name

if [[ -n $reason ]]; then
  echo "$test skipped: $reason"
  exit 77
fi
for program in "${name}_fuzz" "${name}_seeds"; do
  if [[ ! -x $bin/$program ]]; then
    echo "$test: $bin/$program was not built (build the fuzz project there)" >&2
    exit 1
  fi
done

# Each target of a project keeps its seeds, corpus and findings apart.
work=$bin/run/$name
seeds=$work/seeds
corpus=$work/corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$bin/${name}_seeds" "$seeds"
echo "$test: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) kept inputs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# libFuzzer reports a failure with exit status 77 by default, which CTest would take for a skip.
common=(-error_exitcode=1 -timeout_exitcode=1 -timeout=10 -rss_limit_mb=2048 "-artifact_prefix=$work/" -print_final_stats=1)

echo "== replay"
"$bin/${name}_fuzz" "${common[@]}" -runs=0 "$corpus" "$seeds"
echo "== fuzz for ${seconds}s"
"$bin/${name}_fuzz" "${common[@]}" -max_total_time="$seconds" "$corpus" "$seeds"
