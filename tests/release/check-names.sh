#!/usr/bin/env bash
# check-names.sh PACKAGE HELD PLACES NAMES TEXT...: each TEXT of the package
# PACKAGE (a name for the messages) names only files the package holds, or
# says where the rest is. HELD is a file listing the package's files, a path
# a line; NAMES the project's file names, blank- or semicolon-separated (any
# package's, the source's); PLACES an extended regular expression for the words that name
# another place (another package, a directory on the host). A name of NAMES
# that no file of HELD bears (a ".gz" taken off) may stand in a TEXT only
# where one paragraph of that TEXT (or one item of a list) names it
# together with a PLACES word.
# Names are matched whole and in their case: "nodeglass" is not
# "Nodeglass", nor a part of "nodeglass.1".
set -euo pipefail
package=$1 held=$2 places=$3 names=$4
shift 4
export LC_ALL=C
bad=0

held_names=" $(sed -e 's|.*/||' -e 's/\.gz$//' "$held" | sort -u | tr '\n' ' ') "
[ "$held_names" != "  " ] || { echo "$package: $held lists no file" >&2; exit 1; }
# A CMake list (";") or blank-separated.
names=${names//;/ }
[ "$(wc -w <<<"$names")" -ge 2 ] || { echo "$package: no list of the project's file names: '$names'" >&2; exit 1; }
for text in "$@"; do
  [ -s "$text" ] || { echo "$package: $text is empty or missing" >&2; bad=1; continue; }
  for name in $names; do
    case "$held_names" in *" $name "*) continue ;; esac
    # perl: 0 when TEXT does not name NAME or a paragraph names it with a
    # place, 1 when it names it only elsewhere (the first such line printed).
    if ! line=$(NAME=$name PLACES=$places perl -0777 -ne '
        s/\r//g;
        my $name = quotemeta $ENV{NAME};
        my $word = qr/(?<![\w.\/-])$name(?![\w-]|\.\w)/;
        my $places = $ENV{PLACES};
        # Paragraphs: between empty lines, and each item of a list.
        my @where = grep { /$word/ } split /\n[ \t]*\n|\n(?=[ \t]*[*-] )/;
        exit 0 unless @where;
        exit 0 if grep { /$places/ } @where;
        my ($line) = grep { /$word/ } split /\n/, $where[0];
        print "$line\n";
        exit 1;' "$text" 2>&1); then
      echo "$package: $(basename "$text") names $name, which $package does not hold, and says nowhere where it is: $line" >&2
      bad=1
    fi
  done
done
[ $bad -ne 0 ] || echo "$package: $# texts name of the project's files only those it holds, or say where they are"
exit $bad
