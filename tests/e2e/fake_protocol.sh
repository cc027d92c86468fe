#!/bin/sh
# A stand-in protocol program for the end-to-end tests.
#
# Writes each argument on a line of its own to the file named by
# FAKE_ARGS_FILE (when set). An argument that names an existing list file
# (FILE.LST) is followed by the list's content between "<<<" and ">>>"
# lines, because the shell deletes the list file once the program ends.
# Then it prints "fake protocol ran" and ends with the code in FAKE_EXIT
# (0 when unset).

if [ -n "$FAKE_ARGS_FILE" ]; then
  : > "$FAKE_ARGS_FILE"
  for arg in "$@"; do
    printf '%s\n' "$arg" >> "$FAKE_ARGS_FILE"
    case "$arg" in
      FILE.LST | */FILE.LST) is_list=1 ;;
      *) is_list=0 ;;
    esac
    if [ "$is_list" = 1 ] && [ -f "$arg" ]; then
      printf '<<<\n' >> "$FAKE_ARGS_FILE"
      cat "$arg" >> "$FAKE_ARGS_FILE"
      printf '>>>\n' >> "$FAKE_ARGS_FILE"
    fi
  done
fi
echo "fake protocol ran"
exit "${FAKE_EXIT:-0}"
