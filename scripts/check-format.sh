#!/usr/bin/env bash
# Fails when a source file is not formatted as the committed .clang-format says, naming the lines.
# Only clang-format 14 (Debian 12's) is trusted: another major version formats some constructs
# otherwise, so with it the check is skipped (exit 77) rather than failed.
set -euo pipefail
cd "$(dirname "$0")/.."

fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$fmt" ]]; then
  echo "clang-format not found (package clang-format): format check skipped"
  exit 77
fi
version=$("$fmt" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [[ "$version" != 14 ]]; then
  echo "$fmt is version $version, the style is kept with version 14: format check skipped"
  exit 77
fi

mapfile -d '' files < <(find src tests bench app \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
"$fmt" --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
