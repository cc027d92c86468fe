#!/bin/sh
# clang-tidy on every C++ file the build compiles (its compile_commands.json;
# build/ unless another build directory is given), with the checks that
# .clang-tidy chooses. Any warning fails. The files are checked in parallel.
# Given the Windows cross build (build-win), it checks the files only that
# build compiles (*_win.cpp, tests/win), parsed with mingw-w64's headers.
# Folders named after the build directory restrict the check to the files
# under them, for a build that compiles them alone: the fuzzers of the
# clang build (check-tidy.sh build-fuzz fuzz), the Windows end-to-end tests
# of the host build that runs them (check-tidy.sh build-win-e2e tests/e2e_win).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
only=""
for d in "$@"; do
  only="$only${only:+|}^$(pwd)/${d%/}/"
done
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "check-tidy: no $db; configure $build first (cmake -S . -B $build)" >&2
  exit 2
fi
if ! command -v clang-tidy >/dev/null 2>&1; then
  echo "check-tidy: clang-tidy is not installed (tools/install-deps.sh installs it)" >&2
  exit 2
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

echo "== clang-tidy: every C++ file of $build${*:+ under $*} as .clang-tidy says"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Our own sources: under this tree, not the build's (GoogleTest of a cross
# build lives there).
here=$(pwd)
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" | sort -u |
  grep "^$here/" | grep -v "^$here/$build/" >"$work/all" || true
if [ -n "$only" ]; then
  grep -E "$only" "$work/all" >"$work/some" || true
  mv "$work/some" "$work/all"
fi
set --
if grep -q 'mingw32-g++' "$db"; then
  gcc_dir=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix 2>/dev/null | head -n 1)
  if [ -z "$gcc_dir" ]; then
    echo "check-tidy: $build is a mingw-w64 build, but its C++ headers are missing" >&2
    exit 2
  fi
  # clang's own builtin headers, mingw-w64's C and C++ headers.
  set -- --extra-arg=--target=x86_64-w64-mingw32 \
    --extra-arg=-isystem"$gcc_dir/include/c++" \
    --extra-arg=-isystem"$gcc_dir/include/c++/x86_64-w64-mingw32" \
    --extra-arg=-isystem/usr/x86_64-w64-mingw32/include
  grep -E '_win(_test)?\.cpp$|/tests/win/' "$work/all" >"$work/files" || true
else
  cp "$work/all" "$work/files"
fi
if [ ! -s "$work/files" ]; then
  echo "check-tidy: no sources of this tree in $db" >&2
  exit 2
fi
status=0
xargs -P"$jobs" -n 4 clang-tidy -p "$build" --quiet "$@" <"$work/files" >"$work/out" 2>"$work/err" ||
  status=$?
if [ "$status" -ne 0 ] || grep -q "warning:\|error:" "$work/out"; then
  # A header seen by several files is reported once.
  grep -A3 "warning:\|error:" "$work/out" | awk '!seen[$0]++' >&2 || true
  grep -v "generated\.$\|^Error while processing\|Suppressed\|Use -header-filter\|treated as error" "$work/err" >&2 ||
    true
  echo "check-tidy: failed ($(wc -l <"$work/files") files)" >&2
  exit 1
fi
echo "$(wc -l <"$work/files") files clean"
