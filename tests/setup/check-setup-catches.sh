#!/usr/bin/env bash
# Runs scripts/check-setup.sh on a package list with known faults and checks that it fails naming
# exactly the expected packages, each on its own "MISSING" or "NEVER INSTALLED" line.
#   check-setup-catches.sh CHECK BUILD_DIR LIST 'MISSING pkg: pattern' 'NEVER INSTALLED pkg' ...
# Each expectation is an extended regular expression matched against the check's lines after the
# "check-setup: " prefix. Exits 77 (skipped) when the check skips because apt has no lists here.
set -uo pipefail
check=$1 build=$2 list=$3
shift 3

out=$("$check" --packages "$list" "$build" 2>&1)
status=$?
printf '%s\n' "$out"
if grep -q '^check-setup: skipped:' <<<"$out"; then exit 77; fi

failed=0
fail() { echo "FAILED: $*"; failed=1; }
((status == 1)) || fail "the check ended with status $status on $list; a fault must end it with 1"
for expected in "$@"; do
  grep -Eq "^check-setup: $expected" <<<"$out" || fail "no line matches: $expected"
done
named=$(grep -cE '^check-setup: (MISSING|NEVER INSTALLED) ' <<<"$out")
((named == $#)) || fail "the check named $named faults, expected $# (a package named besides them is a false alarm)"
exit $failed
