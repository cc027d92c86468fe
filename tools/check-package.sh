#!/bin/sh
# Builds the Debian package and the .tar.gz in a build directory (default
# build/), checks the .deb with lintian (no errors allowed), unpacks it into
# a scratch folder and runs each program's --version from there, and tarv
# once without a configuration: the example its note names must be the
# package's own.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$jobs"
rm -f "$build"/tarvane_*.deb "$build"/tarvane-*.tar.gz
(cd "$build" && cpack -G DEB >/dev/null && cpack -G TGZ >/dev/null)

version=$(sed -n 's/^project(Tarvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb="$build/tarvane_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "check-package: $deb was not made" >&2; exit 1; }
ls "$build"/tarvane-"$version"-*.tar.gz >/dev/null

echo "-- lintian $deb"
# Running as root is what a CI container does; lintian only warns of it.
lintian --fail-on error --allow-root "$deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for f in usr/share/man/man1/tarv.1.gz usr/share/man/man1/tarvcfg.1.gz \
  usr/share/man/man1/tarvport.1.gz usr/share/man/man5/tarv.dat.5.gz \
  usr/share/doc/tarvane/copyright usr/share/doc/tarvane/examples/README.md \
  usr/share/doc/tarvane/examples/tarv.dat usr/share/doc/tarvane/examples/windows/tarv.dat \
  usr/share/doc/tarvane/examples/terminal-programs/README.md \
  usr/share/doc/tarvane/examples/terminal-programs/tarv.dat; do
  [ -f "$scratch/$f" ] || { echo "check-package: $f is missing from the package" >&2; exit 1; }
done
for program in tarv tarvcfg tarvport; do
  out=$("$scratch/usr/bin/$program" --version)
  echo "$out"
  case "$out" in
    *"$version"*) ;;
    *) echo "check-package: $program --version does not give $version" >&2; exit 1 ;;
  esac
done
# tarv needs a terminal: script(1) gives it one, and an Enter after a moment
# answers its box.
empty="$scratch/empty"
mkdir "$empty"
(cd "$empty" && (sleep 1; printf '\r'; sleep 1) |
  HOME="$empty" XDG_CONFIG_HOME="$empty/config" timeout 20 \
    script -qec "'$scratch/usr/bin/tarv' 2>'$scratch/hint.txt'" /dev/null >/dev/null)
hint=$(cat "$scratch/hint.txt")
echo "$hint"
case "$hint" in
  *"or copy $scratch/usr/share/doc/tarvane/examples/tarv.dat to "*) ;;
  *) echo "check-package: tarv's note names no example of the package" >&2; exit 1 ;;
esac
echo "-- package checks passed: $deb"
