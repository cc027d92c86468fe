#!/usr/bin/perl
# A receiver's small buffer in front of a far-end program: what comes on
# standard input is held in a buffer of CAPACITY bytes and handed on to
# standard output at BYTES_PER_SECOND; what comes while the buffer is full
# is lost, as a UART's ring buffer overflows when its program is slower than
# the line. The bytes lost so far are written to DROPPED_FILE.
#   small_buffer.pl CAPACITY BYTES_PER_SECOND DROPPED_FILE
use strict;
use warnings;
use Time::HiRes qw(time);

my ($capacity, $rate, $dropped_file) = @ARGV;
die "usage: small_buffer.pl CAPACITY BYTES_PER_SECOND DROPPED_FILE\n" unless defined $dropped_file;
binmode STDIN;
binmode STDOUT;
my ($buffer, $dropped, $open, $last) = ('', 0, 1, time);
sub tell_dropped {
  open(my $fh, '>', $dropped_file) or die "small_buffer.pl: $dropped_file: $!\n";
  print $fh "$dropped\n";
  close($fh);
}
tell_dropped();
while ($open || length $buffer) {
  my $rin = '';
  vec($rin, fileno(STDIN), 1) = 1 if $open;
  select(my $rout = $rin, undef, undef, 0.005);
  if ($open && vec($rout, fileno(STDIN), 1)) {
    my $n = sysread(STDIN, my $got, 65536);
    if (!$n) {
      $open = 0;
    } else {
      my $room = $capacity - length $buffer;
      $room = 0 if $room < 0;
      $buffer .= substr($got, 0, $room);
      if ($n > $room) {
        $dropped += $n - $room;
        tell_dropped();
      }
    }
  }
  my $now = time;
  my $allowed = int(($now - $last) * $rate);
  next if $allowed < 1;
  $last = $now;
  my $out = substr($buffer, 0, $allowed, '');
  syswrite(STDOUT, $out) if length $out;
}
