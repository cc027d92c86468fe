#!/bin/sh
# Builds the Windows programs with mingw-w64 (build-win) and tests them under
# wine: the unit and screen tests of the cross build, then the end-to-end
# tests, which a host build (build-win-e2e) runs against the .exe files in a
# pseudo-terminal, beside the POSIX programs they are compared with.
# Now and then a program under wine finishes its work and then never exits;
# a test that ran out of time is run again, one that failed is not.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

echo "== Windows cross build, unit and screen tests under wine"
cmake --preset windows >/dev/null
cmake --build build-win -j"$jobs"
ctest --test-dir build-win --output-on-failure --no-tests=error -j"$jobs" \
  --repeat after-timeout:3

echo "== Windows programs end to end under wine"
cmake -S . -B build-win-e2e -DTARV_WERROR=ON -DTARV_BENCH=OFF \
  -DTARV_WINDOWS_BINARY_DIR="$PWD/build-win" >/dev/null
targets="tarv tarvcfg"
for f in tests/e2e_win/*_test.cpp; do targets="$targets $(basename "$f" .cpp)"; done
# shellcheck disable=SC2086
cmake --build build-win-e2e -j"$jobs" --target $targets
ctest --test-dir build-win-e2e -L windows --output-on-failure --no-tests=error -j"$jobs" \
  --repeat after-timeout:3
