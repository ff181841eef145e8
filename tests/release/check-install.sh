#!/usr/bin/env bash
# check-install.sh BUILD OUT SOURCE DOSFILE...: `cmake --install` of the
# build tree BUILD into the prefix OUT: the programs stripped, the DOS files
# (DOSFILEs) in share/nodeglass/dos as built, the copyright file in
# Debian's machine-readable form, and the README the sysop's: none of the
# developers' parts of SOURCE/README.md, every picture it links beside it.
set -euo pipefail
build=$1 out=$2 source=$3
shift 3
bad=0
fail() { echo "$out: $*" >&2; bad=1; }
rm -rf "$out"
cmake --install "$build" --prefix "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }

for program in nodeglass mkbbs; do
  f=$out/bin/$program
  [ -x "$f" ] || { fail "no $f"; continue; }
  if readelf -S "$f" | grep -qE '\.(debug_[a-z]+|symtab)\b'; then fail "$f is not stripped"; fi
done
# The build's own programs keep their symbols: the install stripped them.
readelf -S "$build/nodeglass" | grep -q '\.symtab' || fail "the build's door has no symbols to strip"

for f in "$@"; do
  installed=$out/share/nodeglass/dos/$(basename "$f")
  cmp -s "$f" "$installed" || fail "$installed is not $f"
done

copyright=$out/share/doc/nodeglass/copyright
[ -f "$copyright" ] || fail "no $copyright"
if [ -f "$copyright" ]; then
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file's first line is not its Format field"
  for field in 'Files: \*' 'Copyright: .+' 'License: .+'; do
    grep -qE "^$field\$" "$copyright" || fail "the copyright file has no '$field' line"
  done
fi

doc=$out/share/doc/nodeglass
readme=$doc/README.md
[ -f "$readme" ] || { fail "no $readme"; exit 1; }
# What the developers' parts hold, found in the repository's README and
# absent from the installed one.
for text in '## Tests' '## Layout' '## Performance' '### In DOSBox' './tools/test.sh' 'tests/' 'bench/' '<!--'; do
  grep -qF -- "$text" "$source/README.md" || fail "the repository's README lacks '$text': the check is out of date"
  if grep -qF -- "$text" "$readme"; then fail "the installed README holds '$text'"; fi
done
for text in '### On DOS' '### On a Linux host' '## Running it on a Linux BBS' 'NODEGLAS.DOC'; do
  grep -qF -- "$text" "$readme" || fail "the installed README lacks '$text'"
done
pictures=$(grep -oE '\]\([^)]+\.png\)' "$readme" | sed -E 's/^\]\((.*)\)$/\1/')
[ -n "$pictures" ] || fail "the installed README links no picture"
for png in $pictures; do
  [ -f "$doc/$png" ] || fail "the README's $png is not installed beside it"
done
find "$out" -type f | sort
exit $bad
