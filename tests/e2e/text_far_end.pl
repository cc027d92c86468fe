#!/usr/bin/perl
# The far end of a paced text test: a board that reads typed text slowly.
# It reads the line on its standard input and appends every character it
# takes to OUT; a character it has no time for is lost, as on a UART whose
# one-byte buffer is overrun:
#   --gap MS     after taking a character it takes none for MS (so it loses
#                what comes faster than 1000/MS characters a second; bytes
#                that come in one read arrived together)
#   --busy MS    after taking a CR it "runs" the line for MS, taking nothing
#   --prompt T   and then prints T (the prompt that the next line waits for)
#   --echo       echoes each character it takes (a CR as CR LF)
#   --ready F    writes the file F once it reads the line
# It ends when the line closes.
use strict;
use warnings;
use Getopt::Long;
use Time::HiRes qw(time);

my ($gap, $busy, $prompt, $echo, $ready_file) = (0, 0, '', 0, '');
GetOptions('gap=i' => \$gap, 'busy=i' => \$busy, 'prompt=s' => \$prompt, 'echo' => \$echo,
           'ready=s' => \$ready_file)
  or die "usage: text_far_end.pl [--gap MS] [--busy MS] [--prompt TEXT] [--echo] [--ready F] OUT\n";
my $out = shift or die "text_far_end.pl: no OUT file\n";
open(my $fh, '>>', $out) or die "text_far_end.pl: $out: $!\n";
binmode $fh;
binmode STDIN;
binmode STDOUT;
$fh->autoflush(1);
if ($ready_file ne '') {
  open(my $r, '>', $ready_file) or die "text_far_end.pl: $ready_file: $!\n";
  close($r);
}

my $ready = 0;       # the time from which the next character is taken
my $prompt_at;       # when the prompt is due, while a line runs
while (1) {
  my $timeout = defined $prompt_at ? $prompt_at - time : undef;
  $timeout = 0 if defined $timeout && $timeout < 0;
  my $rin = '';
  vec($rin, fileno(STDIN), 1) = 1;
  my $found = select(my $rout = $rin, undef, undef, $timeout);
  if (defined $prompt_at && time >= $prompt_at) {
    syswrite(STDOUT, $prompt);
    undef $prompt_at;
  }
  next unless $found > 0;
  my $n = sysread(STDIN, my $buf, 4096);
  last unless $n;
  my $now = time;
  for my $c (split //, $buf) {
    next if $now < $ready;    # overrun: lost
    print $fh $c;
    $ready = $now + $gap / 1000;
    syswrite(STDOUT, $c eq "\r" ? "\r\n" : $c) if $echo;
    if ($c eq "\r" && ($busy > 0 || $prompt ne '')) {
      $ready = $now + $busy / 1000;
      $prompt_at = $ready if $prompt ne '';
    }
  }
}
