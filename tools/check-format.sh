#!/bin/sh
# Checks every C++ file against the repository's .clang-format; prints what
# differs and fails when anything does.
set -eu
cd "$(dirname "$0")/.."
find bench base model console os win kit config transfer program shell editor tarvport fuzz tests -name '*.cpp' -o -name '*.h' | sort |
  xargs clang-format --dry-run --Werror
echo "== format: every C++ file as .clang-format says"
