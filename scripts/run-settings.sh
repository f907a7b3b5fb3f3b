#!/bin/sh
# Points a `make run` workstation at its embedded data folders: writes [Setup] DataDir and TmpDir
# into the given kivo.ini when it has no value for them, so start-up never asks for them.
# Usage: scripts/run-settings.sh <kivo.ini> <data root>
set -eu
ini=$1
root=$2
mkdir -p "$(dirname "$ini")"
touch "$ini"
tmp="$ini.run-settings"
awk -v data="$root/data/" -v tmpdir="$root/tmp/" '
  function add_missing() {
    if (!has_data) print "DataDir=" data
    if (!has_tmp) print "TmpDir=" tmpdir
    has_data = has_tmp = 1
  }
  /^[ \t]*\[/ {
    if (in_setup) add_missing()
    name = $0; gsub(/^[ \t]*\[|\][ \t\r]*$/, "", name)
    in_setup = (tolower(name) == "setup")
    if (in_setup) seen_setup = 1
    print; next
  }
  # An empty value counts as missing: dropped, and written again below.
  in_setup && tolower($0) ~ /^[ \t]*(datadir|tmpdir)[ \t]*=[ \t\r]*$/ { next }
  in_setup && tolower($0) ~ /^[ \t]*datadir[ \t]*=[ \t]*[^ \t\r]/ { has_data = 1 }
  in_setup && tolower($0) ~ /^[ \t]*tmpdir[ \t]*=[ \t]*[^ \t\r]/ { has_tmp = 1 }
  { print }
  END {
    if (in_setup) add_missing()
    else if (!seen_setup) { print "[Setup]"; add_missing() }
  }
' "$ini" > "$tmp"
mv "$tmp" "$ini"
