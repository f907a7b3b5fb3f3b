#!/bin/sh
# Shows scripts/check-gcc.py failing on what GCC alone rejects: an assertion-like macro under an
# `if` without braces, which clang-14 compiles cleanly under the same -Werror flags, and passing
# the same source once braced.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/planted.cpp" <<'SRC'
#define CHECK_TRUE(c) \
  switch (0)          \
  case 0:             \
  default:            \
    if (c)            \
      ;               \
    else              \
      return 1
int planted(int a, int b) {
  if (a)
    CHECK_TRUE(b);
  return 0;
}
SRC
sed -e 's/  if (a)/  if (a) {/' -e 's/    CHECK_TRUE(b);/    CHECK_TRUE(b);\n  }/' "$work/planted.cpp" > "$work/braced.cpp"
flags="-Wall -Wextra -Wshadow -Werror -std=c++20"
for name in planted braced; do
  mkdir -p "$work/$name"
  printf '[{"directory": "%s", "file": "%s", "command": "clang++-14 %s -o %s.o -c %s"}]\n' \
    "$work" "$work/$name.cpp" "$flags" "$name" "$work/$name.cpp" > "$work/$name/compile_commands.json"
done
if command -v clang++-14 >/dev/null; then
  clang++-14 $flags -fsyntax-only "$work/planted.cpp" || { echo "clang rejects the planted source: the test proves nothing"; exit 1; }
fi
if out=$("$here/check-gcc.py" "$work/planted" 1); then
  echo "the GCC check passed a planted dangling else:"; echo "$out"; exit 1
fi
echo "$out" | grep -q "dangling-else" || { echo "the GCC check failed, but not on the dangling else:"; echo "$out"; exit 1; }
"$here/check-gcc.py" "$work/braced" 1 || { echo "the GCC check failed on the braced source"; exit 1; }
echo "the GCC check fails on the planted fault and passes it braced"
