#!/bin/sh
# Runs a Windows program under wine for the cross build's tests. The prefix
# lives beside the build (WINEPREFIX, default: wineprefix in the current
# directory's build tree) and is made once, under a lock, so that parallel
# test runs never race its creation.
set -eu
wine=""
for w in "${WINE:-}" /usr/lib/wine/wine64 /usr/bin/wine64 /usr/bin/wine; do
  if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
done
if [ -z "$wine" ]; then
  echo "wine-run.sh: wine64 is not installed (apt-get install wine64)" >&2
  exit 127
fi
: "${WINEPREFIX:=${TARV_WINE_PREFIX:-$PWD/wineprefix}}"
export WINEPREFIX
: "${WINEDEBUG:=-all}"
export WINEDEBUG
# No Gecko or Mono dialogs while the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
      "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
