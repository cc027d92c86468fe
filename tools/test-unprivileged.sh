#!/bin/sh
# Runs the tests of the POSIX backends (every tests' *_posix_test program of
# the build directory given, build/ unless another is) as an ordinary user,
# where permissions bind: as "nobody" through setpriv when this runs as
# root, as the user it runs as otherwise. The programs are copied into a
# folder of that user's own, which is also its HOME and TMPDIR, so that the
# build directory need only be readable for what a test reads from the
# sources. A failed or skipped test fails the run.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
set -- "$build"/tests/*_posix_test
if [ ! -x "$1" ]; then
  echo "test-unprivileged: no *_posix_test programs in $build/tests; build $build first" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
cp "$@" "$work/"
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null 2>&1; then
    echo "test-unprivileged: setpriv is missing (util-linux; tools/install-deps.sh)" >&2
    exit 2
  fi
  user=nobody
  chown -R nobody:nogroup "$work"
  run() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
else
  user=$(id -un)
  run() { "$@"; }
fi
if ! (cd / && run test -x "$work/$(basename "$1")"); then
  echo "test-unprivileged: $user cannot reach $work; set TMPDIR to a folder others may enter" >&2
  exit 2
fi
echo "== the POSIX tests as $user, where permissions bind"
mkdir "$work/out"
chmod 0777 "$work/out"
status=0 programs=0
for t in "$@"; do
  name=$(basename "$t")
  programs=$((programs + 1))
  log="$work/out/$name.txt"
  if ! (cd "$work" && HOME="$work" TMPDIR="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" run "./$name" >"$log" 2>&1); then
    cat "$log"
    echo "test-unprivileged: $name failed as $user" >&2
    status=1
  elif grep -q '^\[  SKIPPED \]' "$log"; then
    cat "$log"
    echo "test-unprivileged: $name skipped tests as $user" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1
tests=$(cat "$work"/out/*.txt | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' |
  awk '{ n += $1 } END { print n + 0 }')
echo "$tests tests of $programs programs passed as $user, none skipped"
