#!/usr/bin/env bash
# The far end of the demo's cable. socat starts it with the cable on its
# standard input and output once the near end (tarvport) has opened the
# pseudo-terminal. It tells from the first bytes which transfer the near end
# has started and replaces itself (exec) with the lrzsz program that answers:
#
#   near end sends   first bytes                 far end runs
#   ZMODEM (sz)      ZRQINIT header "**^XB00"    rz, into $DEMO_INBOX
#   ZMODEM (rz)      ZRINIT header  "**^XB01"    sz $DEMO_SAMPLE
#   YMODEM (rb)      "C"                         sb $DEMO_SAMPLE
#   XMODEM (rx)      NAK                         sx $DEMO_SAMPLE
#   YMODEM (sb)      nothing, waits for "C"      sends "C"; block 0 -> rb
#   XMODEM (sx)      nothing, waits for "C"      sends "C"; block 1 -> rx -c
#   typed text       a line of text and CR       a board's command line: each
#   (--send-text)                                line shown back, then "> "
#
# Bytes read here are lost to the program that follows; every protocol
# repeats its opening, so that costs a retry at most.
set -u
export LC_ALL=C
inbox=${DEMO_INBOX:?DEMO_INBOX names the folder uploads go to}
sample=${DEMO_SAMPLE:?DEMO_SAMPLE names the file downloads send}

say() { printf 'remote end: %s\n' "$*" >&2; }

# A line far slower than the pseudo-terminal, about 50 KB/s, so that a
# ZMODEM transfer lasts a few seconds and tarv's progress on row 1 can be
# watched. Without perl the line runs at full speed.
slow() {
  if command -v perl >/dev/null 2>&1; then
    perl -e '$|=1; while (sysread(STDIN, $b, 512)) { syswrite(STDOUT, $b); select(undef, undef, undef, 0.01) }'
  else
    cat
  fi
}

receive() {
  cd "$inbox" || exit 1
  say "receiving with $*"
  exec "$@"
}

# $1 is the receiver's request already read here, or empty. YMODEM and
# XMODEM senders wait for that request and the receiver repeats it only
# seconds later, so it is handed on in front of the rest of the line.
send() {
  local request=$1
  shift
  cd "$(dirname "$sample")" || exit 1
  say "sending $(basename "$sample") with $*"
  if [ -z "$request" ]; then
    exec "$@" "$(basename "$sample")"
  fi
  exec "$@" "$(basename "$sample")" < <(printf '%s' "$request"; exec cat)
}

# A board's command line for a paced text upload: each line it takes is
# shown back ("got: ...") with the prompt "> " after it, and kept in a file
# of the inbox. $1 is what was read here already.
board() {
  cd "$inbox" || exit 1
  local file
  file="typed-$(date +%Y%m%d-%H%M%S).txt"
  say "taking typed text into $file"
  exec perl -e '
    my ($file, $first) = @ARGV;
    open(my $fh, ">", $file) or die "$file: $!\n";
    $fh->autoflush(1);
    binmode STDIN;
    binmode STDOUT;
    $| = 1;
    my $line = "";
    sub take {
      my $c = shift;
      if ($c eq "\r") {
        print $fh "$line\n";
        print "\r\ngot: $line\r\n> ";
        $line = "";
      } elsif ($c ne "\n") {
        $line .= $c;
      }
    }
    take($_) for split //, $first;
    while (sysread(STDIN, my $b, 256)) { take($_) for split //, $b }
  ' "$file" "$1"
}

# Reads one byte into `byte` within $1 seconds; NUL reads as an empty byte.
# Fails on a timeout or at the end of the input.
next_byte() {
  IFS= read -r -d '' -n 1 -t "$1" byte
}

# Throws away the rest of a block until the line is quiet.
drain() {
  while next_byte 0.3; do :; done
}

window=""
typed=""  # all of it, for typed text
# YMODEM receivers ask for the first time after a second, so silence means
# a waiting sender only after two.
deadline=$((SECONDS + 4))
while [ "$SECONDS" -lt "$deadline" ]; do
  if next_byte 2; then
    window+=${byte:-.}
    [ "${#window}" -gt 16 ] && window=${window: -16}
    typed+=${byte:-.}
    # A line of printable characters ended by CR: typed text.
    if [ "$byte" = $'\r' ] && [ "${#typed}" -gt 1 ] && [[ ${typed%?} =~ ^[[:print:]]+$ ]]; then
      board "$typed"
    fi
    case $window in
      *$'\x18'B00*)
        cd "$inbox" || exit 1
        say "receiving with rz, slowly"
        slow | rz -b -E -vv
        exit
        ;;
      *$'\x18'B01*)
        cd "$(dirname "$sample")" || exit 1
        say "sending $(basename "$sample") with sz, slowly"
        sz -b -vv "$(basename "$sample")" | slow
        exit
        ;;
    esac
    case $byte in
      C) send C sb -b -vv ;;
      $'\x15') send $'\x15' sx -b -vv ;;
    esac
  elif [ -z "$window" ]; then
    break  # silence: a YMODEM or XMODEM sender waiting for the receiver
  fi
done
[ -n "$window" ] && { say "no transfer recognised: $(printf %q "$window")"; exit 1; }

# Ask for a block the way a CRC receiver does and look at its number.
for _ in 1 2 3 4 5; do
  printf 'C'
  if next_byte 3; then
    case $byte in
      $'\x01' | $'\x02')
        next_byte 1 || continue
        number=$byte
        drain
        if [ -z "$number" ]; then
          receive rb -b -E -vv
        else
          receive rx -b -c -vv "xmodem-$(date +%Y%m%d-%H%M%S).bin"
        fi
        ;;
      $'\x18') say "the near end cancelled"; exit 1 ;;
    esac
  fi
done
say "no transfer recognised"
exit 1
