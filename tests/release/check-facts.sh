#!/usr/bin/env bash
# check-facts.sh FACTS GUIDE...: every figure and exit code a GUIDE (as
# built: a DOS text, a manual page, Markdown) gives is one that FACTS
# (docs/facts.txt) gives:
# - no @NAME@ is left unfilled;
# - "N tries", "N times", "N attempts": N is a figure of the kind tries;
# - "about N s", "about N seconds": a figure of the kind wait;
# - "at most N characters", "first N bytes" and the like: of the kind limit;
# - "exit code N": an exit code of a message row;
# - a message with its exit code beside it, as NODEGLAS.DOC's section 6
#   tells each ("LINE" then "Exit code N", NGCHECK's "exit code M"), a row
#   of its table in section 7, a row of a Markdown table whose first cell
#   is the exit code, or an entry of a manual page's EXIT STATUS: the codes
#   of the message's row in FACTS.
# Each text is read with its lines joined, so that a figure wrapped across
# two lines is still found.
set -euo pipefail
facts=$1
shift
[ $# -gt 0 ] || { echo "no guide to check" >&2; exit 1; }
export LC_ALL=C
exec perl -e '
use strict;
use warnings;
my $facts = shift;
my (%kind, @messages, %codes);
open my $f, "<", $facts or die "$facts: $!\n";
while (<$f>) {
  chomp;
  next if /^\s*(#|$)/;
  my @field = map { s/^\s+|\s+$//gr } split /\|/;
  if ($field[0] eq "figure") {
    push @{$kind{$field[3]}}, $field[2];
  } elsif ($field[0] eq "message") {
    push @messages, { id => $field[1], door => $field[2], check => $field[3], line => $field[4] };
    $codes{$_} = 1 for grep { /^\d+$/ } @field[2, 3];
  } else {
    die "$facts: neither a figure nor a message: $_\n";
  }
}
close $f;
die "$facts: no figure of the kinds tries, wait and limit\n" unless $kind{tries} && $kind{wait} && $kind{limit};
die "$facts: no message rows\n" unless @messages > 5;

# A message line as it may be written: what comes before its first NNN, NAME
# or "..." ("READ Error" of "READ Error NNN on file NAME"), long enough to
# tell the messages apart.
for my $m (@messages) {
  next if $m->{line} =~ /^none/;
  my $stem = $m->{line} =~ s/\s*(NNN|NAME|\.\.\.).*//r;
  $m->{stem} = $stem if length $stem >= 8;
}
# message_of(TEXT): the message whose line TEXT begins with.
sub message_of {
  my ($text) = @_;
  $text =~ s/\s+/ /g;
  for my $m (sort { length($b->{stem} // "") <=> length($a->{stem} // "") } @messages) {
    next unless defined $m->{stem};
    (my $stem = $m->{stem}) =~ s/\s+/ /g;
    return $m if index($text, $stem) == 0;
  }
  return undef;
}

my $bad = 0;
my $total = 0;
sub fail { print STDERR "@_\n"; $bad = 1; }
sub is_one_of { my ($value, @list) = @_; return scalar grep { $_ eq $value } @list; }

for my $guide (@ARGV) {
  open my $g, "<", $guide or do { fail("$guide: $!"); next; };
  local $/;
  my $raw = <$g>;
  close $g;
  $raw =~ s/\r//g;
  my $name = $guide =~ s{.*/}{}r;
  # The manual pages: their escapes as the reader sees them.
  (my $text = $raw) =~ s/\\-/-/g;
  $text =~ s/\\e/\\/g;
  $text =~ s/\\f[BIRP]//g;
  (my $joined = $text) =~ s/\s+/ /g;
  my $checked = 0;

  while ($raw =~ /(@[A-Za-z_0-9]+@)/g) { fail("$name: $1 was not filled in"); }
  my %pattern = (
    tries => qr/\b(\d+(?:\.\d+)?) (?:tries|times|attempts)\b/,
    wait  => qr/\babout (\d+(?:\.\d+)?)[ -](?:s|seconds?)\b/,
    limit => qr/\b(?:at most|first) (\d+) (?:characters|bytes)\b/i,
  );
  for my $k (sort keys %pattern) {
    while ($joined =~ /$pattern{$k}/g) {
      $checked++;
      is_one_of($1, @{$kind{$k}}) or
        fail("$name: \"$&\": $1 is no figure of the kind $k in $facts (" . join(", ", @{$kind{$k}}) . ")");
    }
  }
  while ($joined =~ /\bexit code (?:is )?(\d+)/gi) {
    $checked++;
    $codes{$1} or fail("$name: \"$&\": $1 is no exit code of $facts");
  }

  # NODEGLAS.DOC, section 6: a message at the start of a line, then what
  # the door and NGCHECK do, up to the next message or section.
  if ($text =~ /^6\. EVERY MESSAGE[^\n]*\n(.*?)^7\. /ms) {
    my $section = $1;
    # An entry: its message lines (one or more, at the start of the line),
    # then its indented text.
    my @entries = ("");
    my $in_text = 0;
    for my $line (split /\n/, $section) {
      if ($line =~ /^\S/ && $in_text) { push @entries, ""; $in_text = 0; }
      $in_text = 1 if $line =~ /^\s/;
      $entries[-1] .= "$line\n";
    }
    for my $entry (@entries) {
      my $m = message_of($entry) or next;
      (my $body = $entry) =~ s/\s+/ /g;
      if ($body =~ /\bExit code (\d+|NNN)\b/) {
        $checked++;
        $1 eq $m->{door} or fail("$name, section 6: \"$m->{line}\": the door'"'"'s exit code $1, not $m->{door}");
      }
      if ($body =~ /\bNGCHECK\b.*?\bexit code (\d+)/) {
        $checked++;
        $1 eq $m->{check} or fail("$name, section 6: \"$m->{line}\": NGCHECK'"'"'s exit code $1, not $m->{check}");
      }
    }
  }
  # NODEGLAS.DOC, section 7: "  DOOR  NGCHECK  LINE".
  if ($text =~ /^7\. EXIT CODES[^\n]*\n(.*?)^8\. /ms) {
    for my $row (split /\n/, $1) {
      $row =~ /^\s+(\d+|NNN|-)\s+(\d+|-)\s{2,}(\S.*)$/ or next;
      my ($door, $check, $line) = ($1, $2, $3);
      my $m = message_of($line) or next;
      $checked++;
      "$door $check" eq "$m->{door} $m->{check}" or
        fail("$name, section 7: \"$m->{line}\": exit codes $door and $check, not $m->{door} and $m->{check}");
    }
  }
  # Markdown tables whose first cell is an exit code.
  for my $row (split /\n/, $text) {
    $row =~ /^\|\s*(\d+|NNN)\s*\|([^|]*)\|/ or next;
    my ($code, $cell) = ($1, $2);
    for my $line (split /,/, $cell) {
      $line =~ s/^\s+//;
      my $m = message_of($line) or next;
      $checked++;
      $code eq $m->{door} or fail("$name: the table gives \"$m->{line}\" exit code $code, not $m->{door}");
    }
  }
  # A manual page: ".SH EXIT STATUS", then ".TP", ".B CODE" and the text of
  # that code, where each message quoted must have that code.
  if ($text =~ /^\.SH EXIT STATUS\n(.*?)^\.SH /ms) {
    for my $entry (split /^\.TP\n/m, $1) {
      $entry =~ /^\.[BI] (\S+)\n(.*)/s or next;
      my ($code, $what) = ($1, $2);
      $what =~ s/\s+/ /g;
      while ($what =~ /"([^"]+)"/g) {
        my $m = message_of($1) or next;
        $checked++;
        $code eq $m->{door} or
          fail("$name, EXIT STATUS: \"$m->{line}\" under $code, its exit code is $m->{door}");
      }
    }
  }
  print "$name: $checked figures and exit codes checked\n";
  $total += $checked;
}
$total > 0 or fail("no figure or exit code found to check in @ARGV");
exit $bad;
' "$facts" "$@"
