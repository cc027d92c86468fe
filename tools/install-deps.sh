#!/bin/sh
# Installs what building and testing Tarvane needs on Debian 12, skipping
# what is there already.
set -eu
packages="cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev socat ser2net lrzsz gkermit zzuf picocom minicom clang libclang-rt-14-dev procps strace dpkg-dev lintian clang-format clang-tidy"
# The Windows programs: the cross compiler, GoogleTest's sources to build for
# Windows, wine to run them.
packages="$packages g++-mingw-w64-x86-64 googletest wine64"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
