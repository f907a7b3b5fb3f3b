#!/usr/bin/env bash
# Installs the Debian packages Kivo builds, runs and tests with (scripts/packages.txt), when any
# are missing.
#   setup-deps.sh                 install what is missing
#   setup-deps.sh --list [FILE]   print the names of FILE (default: scripts/packages.txt), one a
#                                 line, without installing: check-setup.sh reads the list this way
set -euo pipefail

list_file="$(dirname "${BASH_SOURCE[0]}")/packages.txt"

read_list() {
  # Comments out, names split on blanks.
  sed -e 's/#.*//' "$1" | tr -s ' \t' '\n\n' | sed '/^$/d'
}

if [[ "${1:-}" == "--list" ]]; then
  read_list "${2:-$list_file}"
  exit 0
fi

mapfile -t packages < <(read_list "$list_file")

# One dpkg call for the whole list: a name dpkg does not know is simply absent from its answer.
declare -A installed=()
while IFS=$'\t' read -r p status; do
  if [[ "$status" == *"install ok installed"* ]]; then installed[$p]=1; fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
