#!/usr/bin/env python3
"""GCC's front end over every source a clang build folder compiles, warnings as errors.

`make test` compiles with clang; `make test-asan` with GCC, whose front end rejects what clang
lets through (an `if` around an assertion macro without braces, a name that shadows another).
This runs `g++ -fsyntax-only` with each compile command of the build folder
(compile_commands.json: the unity batches, moc's output, the mains), so such a break shows in
`make test` rather than in the next sanitizer run. It parses and checks, but makes no code: the
warnings GCC gives only while optimising are left to `make test-asan`.

  scripts/check-gcc.py <build folder> [jobs]
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

GXX = os.environ.get("KIVO_GCC", "g++")  # the compiler of `make test-asan`


def gcc_command(entry, headers):
    """The clang command as g++ -fsyntax-only, or None for one GCC cannot take."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    if any(a.startswith("-fsanitize=fuzzer") for a in args):
        return None
    if entry["file"].endswith("cmake_pch.hxx.cxx"):
        return None
    out = [GXX, "-fsyntax-only", "-Wno-subobject-linkage"]
    i = 1
    while i < len(args):
        a = args[i]
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include-pch":
            i += 4  # the clang-only precompiled header and its -Xclang partner
            continue
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include":
            out += ["-include", headers(args[i + 3])]
            i += 4
            continue
        if a in ("-o", "-MT", "-MF"):
            i += 2
            continue
        if a in ("-MD", "-c", "-fpch-instantiate-templates") or a.startswith("-fuse-ld"):
            i += 1
            continue
        out.append(a)
        i += 1
    out.append(entry["file"])
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    scratch = tempfile.mkdtemp(prefix="kivo-gcc-")
    copies = {}

    # CMake's precompiled-header wrapper names clang's pragma, which GCC warns of: a copy without it.
    def headers(path):
        if path not in copies:
            with open(path) as f:
                text = re.sub(r"^#pragma clang system_header\n", "", f.read(), flags=re.M)
            copy = os.path.join(scratch, "pch%d.hxx" % len(copies))
            with open(copy, "w") as f:
                f.write(text)
            copies[path] = copy
        return copies[path]

    commands = []
    for e in entries:
        c = gcc_command(e, headers)
        if c:
            commands.append((e["directory"], e["file"], c))

    def run(item):
        directory, source, command = item
        p = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, p.returncode, p.stdout + p.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, text in pool.map(run, commands):
            if code != 0:
                failed += 1
                sys.stdout.write("== %s\n%s\n" % (os.path.relpath(source), text))
                sys.stdout.flush()
    print("GCC front end: %d of %d sources failed" % (failed, len(commands)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
