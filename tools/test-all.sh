#!/bin/sh
# Builds and runs every test: the normal build (its POSIX tests also as an
# ordinary user, where permissions bind) and clang-tidy on its files,
# the Debian package and its checks, the AddressSanitizer and
# UndefinedBehaviorSanitizer build, a short run of each fuzzer, and the
# Windows programs cross built and tested under wine.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test"
cmake -S . -B build -DTARV_WERROR=ON -DTARV_TESTS=ON -DTARV_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
tools/test-unprivileged.sh build
tools/check-tidy.sh build

echo "== package"
tools/check-package.sh build

echo "== sanitizer build and test"
cmake -S . -B build-asan -DTARV_WERROR=ON -DTARV_SANITIZE=ON -DTARV_TESTS=ON -DTARV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  tools/test-unprivileged.sh build-asan

echo "== fuzzers"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTARV_FUZZ=ON -DTARV_TESTS=OFF \
  -DTARV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
tools/check-tidy.sh build-fuzz fuzz
# Each fuzzer's output goes to a file: its last lines are shown when it
# passes, the end of its report (the fault, its stack, the input that caused
# it, kept in build-fuzz/) when it fails, and then the run fails.
fuzz_out=$(mktemp)
trap 'rm -f "$fuzz_out"' EXIT
fuzzers=0
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  echo "-- $f"
  fuzzers=$((fuzzers + 1))
  # A fuzzer's dictionary, the words of the text it reads, beside its source.
  dict=fuzz/$(basename "$f").dict
  set --
  [ -f "$dict" ] && set -- -dict="$dict"
  if ! "$f" -max_total_time="${FUZZ_SECONDS:-20}" -max_len=65536 -print_final_stats=0 \
    -artifact_prefix=build-fuzz/ "$@" >"$fuzz_out" 2>&1; then
    grep -v "^#[0-9]" "$fuzz_out" | tail -n 60
    echo "test-all: $f failed; the input that made it fail is in build-fuzz/" >&2
    exit 1
  fi
  tail -n 2 "$fuzz_out"
done
if [ "$fuzzers" -eq 0 ]; then
  echo "test-all: build-fuzz built no fuzzers" >&2
  exit 1
fi
tools/test-windows.sh
tools/check-tidy.sh build-win
tools/check-tidy.sh build-win-e2e tests/e2e_win
echo "== all tests passed"
