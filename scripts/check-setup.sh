#!/usr/bin/env bash
# Checks the set-up against the build, the way a fresh Debian machine meets it: a CI machine that
# already has a package hides a set-up that forgets it. Run after configuring.
#
#   check-setup.sh [--packages FILE] [BUILD_DIR]
#
# FILE is the package list (default: scripts/packages.txt, read through setup-deps.sh --list, the
# same reading set-up uses); BUILD_DIR the configured build folder (default: build). It works
# offline, from apt's package lists:
#  1. what set-up installs on an empty system: apt-get -s --no-install-recommends with an empty
#     dpkg status file, so nothing this machine happens to have counts;
#  2. every listed name must read as installed to dpkg-query under that very name: a name only
#     provided by another package installs fine but never reads as installed, so set-up would call
#     apt (sudo, network) on every run. Such a name is named as NEVER INSTALLED;
#  3. every path the build cache took from the system is mapped to its packages with dpkg -S: the
#     CMake package folders of find_package (file by file), what pkg-config and CMake resolved, and
#     the libraries, header folders and programs other finds gave that the generated build files
#     name. A path is covered when one of its packages is in that empty-system install or belongs
#     to every Debian system (Essential, or Priority required); otherwise its packages are named as
#     MISSING. Paths no package owns do not count.
# Exit status: 0 when the set-up covers the build, and also when apt has no package lists here
# (it says "skipped"); 1 when it found a fault (each named on its own line); 2 when it cannot run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
list_file=$here/packages.txt
build=$root/build

say() { echo "check-setup: $*"; }

while (($#)); do
  case $1 in
    --packages) list_file=${2:?--packages needs a file}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "check-setup: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done

cache=$build/CMakeCache.txt
[[ -f $cache ]] || { echo "check-setup: no $cache: configure the build first" >&2; exit 2; }
[[ -f $list_file ]] || { echo "check-setup: no package list $list_file" >&2; exit 2; }
mapfile -t listed < <("$here/setup-deps.sh" --list "$list_file")
((${#listed[@]})) || { echo "check-setup: $list_file names no package" >&2; exit 2; }
say "package list $list_file (${#listed[@]} names); build cache $cache"

# Without package lists apt knows no package at all: nothing can be computed offline.
lists=
eval "$(apt-config shell lists Dir::State::lists/d)"
if [[ -z $lists ]] || ! compgen -G "${lists%/}/*_Packages*" >/dev/null; then
  say "skipped: apt has no package lists on this machine (apt-get update fetches them)"
  exit 0
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivo-check-setup.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# 1. What set-up installs on an empty system.
: >"$tmp/empty-status"
if ! apt-get -s -o Dir::State::status="$tmp/empty-status" install --no-install-recommends "${listed[@]}" \
  >"$tmp/simulated" 2>&1; then
  if ! grep -q '^Inst ' "$tmp/simulated" && grep -qi 'unable to locate package' "$tmp/simulated" \
    && (($(grep -ci 'unable to locate package' "$tmp/simulated") == ${#listed[@]})); then
    say "skipped: apt's package lists know none of the listed packages (apt-get update fetches them)"
    exit 0
  fi
  say "FAULT apt cannot install the list on an empty system:"
  grep -E '^(E:| )' "$tmp/simulated" | sed 's/^/check-setup:   /'
  exit 1
fi
awk '$1 == "Inst" { sub(/:.*/, "", $2); print $2 }' "$tmp/simulated" | sort -u >"$tmp/installed"
say "on an empty system set-up installs $(wc -l <"$tmp/installed") packages"

faults=0

# 2. Names that never read as installed: apt installs no package of that name (another package
# provides it), or dpkg does not have it installed after set-up.
dpkg-query -W -f='${Package}\t${Status}\n' "${listed[@]}" 2>/dev/null | awk -F'\t' '$2 ~ /install ok installed/ { print $1 }' \
  >"$tmp/listed-installed" || true
while IFS=$'\t' read -r p why; do
  say "NEVER INSTALLED $p: $why, so set-up calls apt again on every run"
  faults=$((faults + 1))
done < <(printf '%s\n' "${listed[@]}" | awk -v set="$tmp/installed" -v here="$tmp/listed-installed" '
  BEGIN { while ((getline p < set) > 0) in_set[p] = 1; while ((getline p < here) > 0) installed[p] = 1 }
  {
    why = ""
    if (!($0 in in_set)) why = "apt installs no package of that name (another package provides it)"
    if (!($0 in installed)) why = why (why == "" ? "" : "; ") "dpkg-query finds no installed package of that name"
    if (why != "") print $0 "\t" why
  }')

# 3. The paths the build cache took from the system, "entry<TAB>path" each. Which ones count:
#  - a CMake package folder (<Name>_DIR holding a config file), every file directly in it:
#    find_package reads its config, targets and plugin files, and one folder is often filled by
#    several packages (the Qt6Gui folder holds plugin files of libqt6opengl6-dev);
#  - what pkg-config and CMake itself resolved (pkgcfg_lib_*, INTERNAL entries);
#  - any other find result (a library, header folder or program) only when the generated build
#    files name it: a library found but linked by nothing (FindOpenGL's GLU and EGL) is missed
#    harmlessly on a fresh machine.
# Entries naming where the build writes or where the tree is are not inputs.
awk '
  /^(#|\/\/)/ || !/^[^=]*:[A-Z]+=/ { next }
  {
    eq = index($0, "="); key = substr($0, 1, eq - 1); value = substr($0, eq + 1)
    type = key; sub(/^.*:/, "", type); name = key; sub(/:[A-Z]+$/, "", name)
    if (type == "STATIC" || name ~ /-(ADVANCED|MODIFIED)$/) next
    if (name ~ /^(CMAKE_INSTALL_|_GNUInstallDirs|CMAKE_HOME_DIRECTORY$|CMAKE_CACHEFILE_DIR$)/) next
    n = split(value, part, ";")
    for (i = 1; i <= n; i++) if (part[i] ~ /^\//) print name "\t" type "\t" part[i]
  }' "$cache" >"$tmp/entries"

src_real=$(realpath "$root")
build_abs=$(cd "$build" && pwd)
build_real=$(realpath "$build")
inside() { [[ $1 == "$2" || $1 == "$2"/* ]]; }
declare -A folder_entry=()
: >"$tmp/items"
: >"$tmp/maybe-used"
while IFS=$'\t' read -r name type path; do
  [[ -e $path ]] || continue
  if inside "$path" "$root" || inside "$path" "$src_real" || inside "$path" "$build_abs" || inside "$path" "$build_real"; then
    continue
  fi
  if [[ $name == *_DIR && -d $path ]] && compgen -G "$path/*[Cc]onfig.cmake" >/dev/null; then
    folder_entry[${path%/}]=$name
  elif [[ $type == INTERNAL || $name == pkgcfg_lib_* ]]; then
    printf '%s\t%s\n' "$name" "$path" >>"$tmp/items"
  else
    printf '%s\t%s\n' "$name" "$path" >>"$tmp/maybe-used"
  fi
done <"$tmp/entries"
if ((${#folder_entry[@]})); then
  while IFS=$'\t' read -r dir file; do
    printf '%s\t%s\n' "${folder_entry[$dir]}" "$file" >>"$tmp/items"
  done < <(find "${!folder_entry[@]}" -maxdepth 1 -type f -printf '%h\t%p\n')
fi
build_files=()
for f in "$build/build.ninja" "$build/CMakeFiles/rules.ninja"; do
  if [[ -f $f ]]; then build_files+=("$f"); fi
done
if ((${#build_files[@]} == 0)); then
  # Another generator: its flags and link lines are spread over the targets' folders.
  mapfile -t build_files < <(find "$build/CMakeFiles" -name flags.make -o -name link.txt -o -name build.make)
fi
if ((${#build_files[@]})); then
  # Whole words only: /usr/include/x86_64-linux-gnu is not named by .../x86_64-linux-gnu/qt6.
  cat "${build_files[@]}" | tr -s ' \t"' '\n\n\n' | sed -E 's/^-(I|L|isystem)//' | sort -u >"$tmp/build-words"
  awk -F'\t' -v words="$tmp/build-words" '
    BEGIN { while ((getline w < words) > 0) named[w] = 1 }
    $2 in named' "$tmp/maybe-used" >>"$tmp/items"
else
  cat "$tmp/maybe-used" >>"$tmp/items"
fi
sort -u -o "$tmp/items" "$tmp/items"

# Owners of each path, one dpkg call for all of them; dpkg prints "pkg[:arch], pkg...: /path". A
# path no package lists (a symlink of update-alternatives; /usr/bin/x on a merged-/usr system
# whose package ships /bin/x) is looked up again by its target and by its other /usr form.
owners_of() {
  dpkg-query -S -- "$@" 2>/dev/null | awk '
    /^diversion / { next }
    { sep = index($0, ": "); pkgs = substr($0, 1, sep - 1); path = substr($0, sep + 2)
      gsub(/:[a-z0-9]+(,|$)/, ",", pkgs); gsub(/ /, "", pkgs); sub(/,$/, "", pkgs)
      print path "\t" pkgs }' || true
}
mapfile -t paths < <(cut -f2 "$tmp/items" | sort -u)
owners_of "${paths[@]}" >"$tmp/owners"
mapfile -t unowned < <(printf '%s\n' "${paths[@]}" | awk -F'\t' -v owned="$tmp/owners" '
  BEGIN { while ((getline l < owned) > 0) { split(l, f, "\t"); has[f[1]] = 1 } }
  !($0 in has)')
if ((${#unowned[@]})); then
  : >"$tmp/aliases"
  for path in "${unowned[@]}"; do
    for other in "$(realpath "$path")" "${path#/usr}" "/usr$path"; do
      if [[ $other != "$path" && -e $other ]]; then printf '%s\t%s\n' "$other" "$path" >>"$tmp/aliases"; fi
    done
  done
  if [[ -s $tmp/aliases ]]; then
    mapfile -t others < <(cut -f1 "$tmp/aliases" | sort -u)
    owners_of "${others[@]}" | awk -F'\t' -v aliases="$tmp/aliases" '
      BEGIN { while ((getline l < aliases) > 0) { split(l, f, "\t"); of[f[1]] = of[f[1]] "\n" f[2] } }
      ($1 in of) { n = split(substr(of[$1], 2), p, "\n"); for (i = 1; i <= n; i++) print p[i] "\t" $2 }' |
      sort -u -t $'\t' -k1,1 >>"$tmp/owners"
  fi
fi

# Packages every Debian system has (Essential, or Priority required) count as installed.
mapfile -t outside < <(cut -f2 "$tmp/owners" | tr ',' '\n' | sort -u | comm -23 - "$tmp/installed")
: >"$tmp/base"
if ((${#outside[@]})); then
  dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' "${outside[@]}" 2>/dev/null |
    awk '$2 == "yes" || $3 == "required" { print $1 }' >"$tmp/base" || true
fi

# A path is covered when one of its owners is installed by set-up or is part of every system;
# otherwise each owner is named, with the cache entries that led to it.
while IFS=$'\t' read -r p what; do
  say "MISSING $p: the build uses what it installs ($what), but set-up does not install it"
  faults=$((faults + 1))
done < <(awk -F'\t' -v set="$tmp/installed" -v base="$tmp/base" -v owned="$tmp/owners" '
  BEGIN {
    while ((getline p < set) > 0) ok[p] = 1
    while ((getline p < base) > 0) ok[p] = 1
    while ((getline l < owned) > 0) { split(l, f, "\t"); owners[f[1]] = f[2] }
  }
  ($2 in owners) {
    n = split(owners[$2], pkg, ",")
    for (i = 1; i <= n; i++) if (pkg[i] in ok) next
    entry = $1; dir = $2; sub(/\/[^\/]*$/, "", dir)
    for (i = 1; i <= n; i++) {
      k = pkg[i] SUBSEP entry
      if (!(k in count)) { order[pkg[i]] = order[pkg[i]] SUBSEP entry; where[k] = (entry ~ /_DIR$/ ? dir : $2) }
      count[k]++
      # The folder whose own config file the package ships is the one to name first.
      if (entry ~ /_DIR$/ && tolower($2) ~ ("/" tolower(substr(entry, 1, length(entry) - 4)) "(config|-config)\\.cmake$")) lead[pkg[i]] = entry
    }
  }
  END {
    for (p in order) {
      n = split(substr(order[p], 2), e, SUBSEP); text = ""
      if (p in lead) text = describe(p, lead[p])
      for (i = 1; i <= n; i++) if (!(p in lead) || e[i] != lead[p]) text = text (text == "" ? "" : "; ") describe(p, e[i])
      print p "\t" text
    }
  }
  function describe(p, entry,   k) {
    k = p SUBSEP entry
    return entry ": " where[k] (entry ~ /_DIR$/ ? ", " count[k] " file" (count[k] > 1 ? "s" : "") : "")
  }' "$tmp/items" | sort)

if ((faults)); then
  say "FAILED: $faults fault(s) in $list_file"
  exit 1
fi
say "ok: set-up installs every package the build uses, and each listed name reads as installed"
