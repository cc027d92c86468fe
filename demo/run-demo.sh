#!/usr/bin/env bash
# Tarvane demo: tarv on a virtual null-modem cable whose far end answers.
#
# socat makes the cable: a pseudo-terminal whose link demo/run/ttyUSB1 is the
# near end (tarv's protocol programs open it through tarvport, as they would
# /dev/ttyUSB1), and demo/remote-end.sh on the far end, which answers
# whatever transfer the near end starts. tarv runs in demo/run with the
# example configuration pointed at the near end and with --again, so that
# the main menu comes back after each transfer. The far end answers one
# transfer, so the cable is laid again after each one, under the same name.
# When tarv ends the cable is taken down and everything it started is
# stopped by process id; Enter starts another round.
#
# With --network the near end is a serial server on the network instead:
# ser2net on loopback serves the cable's near end over telnet with RFC 2217,
# the demo's ports file makes comm port 1 "rfc2217:127.0.0.1:PORT", and the
# templates reach it through tarvport as they would a board in another room.
#
# Environment: TARV_BUILD, the build directory to use (default: build);
# TARV_DEMO_PORT, the loopback port of --network (default: 20217).
set -eu

network=false
for arg in "$@"; do
  case $arg in
    --network) network=true ;;
    -h | --help)
      printf 'Usage: demo/run-demo.sh [--network]\n'
      exit 0
      ;;
    *)
      printf 'run-demo: unknown option %s (try --help)\n' "$arg" >&2
      exit 64
      ;;
  esac
done
net_port=${TARV_DEMO_PORT:-20217}

root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/demo
run=$demo/run
build=${TARV_BUILD:-$root/build}

fail() {
  printf 'run-demo: %s\n' "$*" >&2
  exit 1
}

if [ ! -t 0 ] || [ ! -t 1 ]; then
  fail "run me in a terminal (tarv is a full-screen program)"
fi
missing=""
for tool in socat sz rz sb rb sx rx; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -z "$missing" ] || fail "missing:$missing (install lrzsz and socat, e.g. tools/install-deps.sh)"
if $network; then
  command -v ser2net >/dev/null 2>&1 || fail "--network needs ser2net (e.g. tools/install-deps.sh)"
fi

# Build the three programs; when the build is up to date this takes a moment.
if command -v cmake >/dev/null 2>&1; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Configuring a build in $build ..."
    cmake -S "$root" -B "$build" -DTARV_TESTS=OFF -DTARV_BENCH=OFF >/dev/null
  fi
  echo "Building tarv, tarvcfg and tarvport ..."
  cmake --build "$build" --target tarv tarvcfg tarvport -j"$(nproc 2>/dev/null || echo 2)" >/dev/null ||
    fail "the build failed; run: cmake --build $build --target tarv tarvcfg tarvport"
fi
for program in tarv tarvcfg tarvport; do
  [ -x "$build/$program" ] || fail "$build/$program is missing (set TARV_BUILD to your build directory)"
done

# A fresh playground each time the demo starts.
case $run in
  */demo/run) rm -rf "$run" ;;
  *) fail "unexpected demo directory $run" ;;
esac
mkdir -p "$run/upload" "$run/download" "$run/remote/inbox" "$run/remote/outbox"
printf 'Hello from the near end of the cable.\n' >"$run/upload/hello.txt"
printf 'A file whose name holds blanks.\n' >"$run/upload/notes with blanks.txt"
printf 'Grüße aus Tarvane.\n' >"$run/upload/grüße.txt"
# 4096 lines of 64 bytes (256 KiB, a few seconds on the far end's slow
# line): a multiple of XMODEM's 128-byte block, so an XMODEM download
# arrives byte for byte too.
for i in $(seq -w 1 4096); do
  printf '%-63s\n' "Line $i of the sample file that the far end sends."
done >"$run/remote/outbox/sample.txt"

# The example configuration with the near end's path for the comm port %P and the
# demo's own folders. Command lines are padded to 78 again, as tarvcfg writes
# them.
awk 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
     NR == 3 { print "download"; next }
     NR == 4 { print "upload"; next }
     /^tarvport / {
       sub(/ +$/, "")
       # A text entry (tarvport --send-text) ends with the two.
       if (!network && !sub(/ %P %B /, " ./ttyUSB%P %B ")) sub(/ %P %B$/, " ./ttyUSB%P %B")
       if (length($0) > 78) { print "command line too long: " $0 > "/dev/stderr"; exit 1 }
       printf "%-78s\r\n", $0; next
     }
     { print }' network="$($network && echo 1 || echo 0)" "$root/examples/tarv.dat" >"$run/tarv.dat" ||
  fail "cannot write $run/tarv.dat"

# --network: comm port 1 is the serial server, through the demo's ports file.
server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
start_server() {
  mkdir -p "$run/config/tarvane"
  printf '1 rfc2217:127.0.0.1:%s\n' "$net_port" >"$run/config/tarvane/ports"
  cat >"$run/ser2net.yaml" <<EOF2
connection: &demo
  accepter: telnet(rfc2217),tcp,127.0.0.1,$net_port
  connector: serialdev,$run/ttyUSB1,115200n81,local
EOF2
  # -n: in the foreground, so it is ours to stop; -u: no lock files.
  ser2net -n -u -c "$run/ser2net.yaml" >>"$run/ser2net.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    grep -qi "$(printf ':%04X ' "$net_port")" /proc/net/tcp 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "ser2net did not come up on 127.0.0.1:$net_port; see $run/ser2net.log (set TARV_DEMO_PORT?)"
}

cable_pid=""
stop_cable() {
  [ -n "$cable_pid" ] || return 0
  # The cable runs in a process group of its own: socat, the far end and
  # whatever lrzsz program replaced it.
  kill -TERM -- "-$cable_pid" 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$cable_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL -- "-$cable_pid" 2>/dev/null || true
  wait "$cable_pid" 2>/dev/null || true
  cable_pid=""
}
trap 'stop_cable; stop_server' EXIT
trap 'exit 130' INT TERM HUP

# Job control gives the cable a process group of its own, and tarv the
# terminal to itself, so Ctrl+C reaches the protocol program and not this
# script.
set -m

start_cable() {
  rm -f "$run/ttyUSB1"
  # wait-slave: the far end starts only when the near end opens the line,
  # so what it reads first is the near end's opening. socat ends with the
  # transfer (the near end closes the line); the loop lays a fresh cable.
  (cd "$run" && export DEMO_INBOX="$run/remote/inbox" DEMO_SAMPLE="$run/remote/outbox/sample.txt" &&
    while :; do
      socat PTY,link=ttyUSB1,raw,echo=0,wait-slave,pty-interval=0.1 EXEC:../remote-end.sh \
        2>>"$run/remote.log" || sleep 0.5
    done) &
  cable_pid=$!
  # Out of the job table: with job control on, bash would print the job's
  # end ("[1]+ Terminated ...") over the summary once stop_cable kills it.
  # The shell still reaps it; stop_cable finds it gone by its process id.
  disown "$cable_pid"
  for _ in $(seq 50); do
    [ -e "$run/ttyUSB1" ] && return 0
    kill -0 "$cable_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the cable did not come up; see $run/remote.log"
}

show_files() {
  printf '%s\n' "$1"
  (cd "$2" && find . -type f | sed 's|^\./|    |' | sort)
}

cat <<EOF

Tarvane demo. tarv starts on a virtual null-modem cable; its far end answers.
$($network && printf '%s' "Comm port 1 is rfc2217:127.0.0.1:$net_port, a ser2net serving the cable.
")
  Upload:   PgUp, a (Zmodem), Enter on a file in the list.
  Download: PgDn, a (Zmodem): the far end sends sample.txt into download/.
  Batch:    PgUp, b, Enter on each file, then Space.
  Text:     PgUp, h (Text waiting for >), Enter on a file: typed into the far
            end a line at a time, each once it shows "> "; it shows each line.
  History:  H on the main menu: the transfers so far, Enter shows one whole.

While a ZMODEM transfer runs (the far end's line is slow), row 1 shows its
progress after the heading; when it has ended, what moved, or how it ended
(Failed: ..., Cancelled ...). Ctrl+C (or five Ctrl+X) cancels it, and the far
end gives up too; R on the red countdown then runs it again (the Zmodem
uploads take up the file where the far end's copy ends). After each
transfer's countdown the main menu comes back; Esc ends tarv.
Uploads land in $run/remote/inbox, downloads in $run/download; every
transfer is a line of the log $run/state/tarvane/transfers.log.
EOF
while :; do
  printf '\nPress Enter to start tarv, or q and Enter to end the demo: '
  read -r answer || break
  case $answer in q* | Q*) break ;; esac
  start_cable
  if $network && [ -z "$server_pid" ]; then start_server; fi
  (cd "$run" && PATH="$build:$PATH" XDG_STATE_HOME="$run/state" XDG_CONFIG_HOME="$run/config" \
    exec "$build/tarv" --again /P1 /B115200) || true
  stop_cable
  printf '\n'
  show_files "The far end has received (remote/inbox):" "$run/remote/inbox"
  show_files "The near end has downloaded (download):" "$run/download"
  if [ -f "$run/state/tarvane/transfers.log" ]; then
    printf 'The transfer log (state/tarvane/transfers.log): start, direction, kind, entry, end, seconds,\n'
    printf 'bytes, then the port, the speed and the retries:\n'
    # The fields after the files' end (an empty field): port, speed, more,
    # reason, retries.
    tail -n 5 "$run/state/tarvane/transfers.log" | awk -F '\t' '{
      line = $1; for (i = 2; i <= 7; i++) line = line "  " $i
      for (i = 8; i <= NF && $i != ""; i++) {}
      if (i < NF) line = line "  port " $(i + 1) " at " $(i + 2) (($(i + 5) != "") ? "  retries " $(i + 5) : "")
      print "    " line }'
  fi
done
