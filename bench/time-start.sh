#!/bin/sh
# Times Kivo's start to the main menu shown on a display of its own, as a user meets it: the
# program started, then the main menu's window looked for until it is mapped; the resident memory
# of the process at that moment. Runs `runs` starts on a fresh or the given data root and prints
# each start and the medians. The display must be one of this run's own (start it under
# `xvfb-run -a`); the process started is stopped by its own id, and what it left of its SQLite
# write-ahead files is folded back (sqlite3) before the next start.
# Usage: xvfb-run -a -s "-screen 0 1600x1000x24" bench/time-start.sh <kivo program> [runs] [data root]
set -eu
program=$1
runs=${2:-5}
root=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$root" ]; then
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
fi
"$here/scripts/run-settings.sh" "$root/config/kivo.ini" "$root"
times=""
cpus=""
mems=""
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  start=$(date +%s%N)
  KIVO_CONFIG_DIR="$root/config" KIVO_DATA_ROOT="$root" "$program" >/dev/null 2>&1 &
  pid=$!
  shown=""
  while [ -z "$shown" ]; do
    sleep 0.01
    # A data folder whose office has not yet chosen its kinds of property opens on that question
    # before the menu: the first window the user meets is the one timed.
    shown=$(xdotool search --all --onlyvisible --pid "$pid" --name "Kivora Vendara" 2>/dev/null ||
      xdotool search --all --onlyvisible --pid "$pid" --name "Select the Categories for Vendara" 2>/dev/null ||
      true)
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before its main menu showed" >&2
      exit 1
    fi
  done
  end=$(date +%s%N)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  # CPU time the start took, which a busy machine does not stretch: the scheduler's nanoseconds
  # on the processor of each of the program's threads (the clock-tick figures of /proc/PID/stat
  # come in steps of 10 ms, as large as the differences looked for).
  cpu=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {print int(ns / 1000000)}')
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # A stopped program leaves SQLite's write-ahead files behind, and the next start would take them
  # for a crash and check every page of the file. Folded back here, every start is the clean one a
  # user meets after closing Kivo.
  find "$root" -name '*.db-wal' | while read -r wal; do
    sqlite3 "${wal%-wal}" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
  done
  ms=$(( (end - start) / 1000000 ))
  echo "start $i: ${ms} ms to the main menu (${cpu} ms CPU), $((rss / 1024)) MB resident"
  times="$times $ms"
  cpus="$cpus $cpu"
  mems="$mems $((rss / 1024))"
done
median() { echo "$@" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median: $(median $times) ms to the main menu, $(median $cpus) ms CPU, $(median $mems) MB resident"
