#!/usr/bin/env bash
# check-install.sh BUILD OUT NAMES DOSFILE...: `cmake --install` of the
# build tree BUILD into the prefix OUT: the programs stripped, the DOS
# files (DOSFILEs) in share/nodeglass/dos as built, the copyright file in
# Debian's machine-readable form, the manual pages, and the Linux sysop's
# guide as built, every picture it links beside it, speaking of installed
# programs only (check-guide-words.sh); the installed texts name of the
# project's files (NAMES) only those installed, or say where the rest is.
set -euo pipefail
build=$1 out=$2 names=$3
shift 3
here=$(dirname "$0")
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
guide=$doc/sysop-guide.md
[ -f "$guide" ] || { fail "no $guide"; exit 1; }
for page in nodeglass mkbbs; do
  ls "$out/share/man/man1/$page.1"* >/dev/null 2>&1 || fail "no manual page $page.1"
done
"$here/check-guide-words.sh" "$guide" || bad=1
# The guide is the one the build made, its pictures beside it as it links them.
cmp -s "$build/doc/sysop-guide.md" "$guide" || fail "$guide is not the guide the build made"
pictures=$(grep -oE '\]\([^)]+\.png\)' "$guide" | sed -E 's/^\]\((.*)\)$/\1/')
[ -n "$pictures" ] || fail "the installed guide links no picture"
for png in $pictures; do
  [ -f "$doc/$png" ] || fail "the guide's $png is not installed beside it"
done
# What the installed texts name: the installed files, the rest with a word
# for where it is.
(cd "$out" && find . -type f) >"$out.held"
texts=("$guide")
for f in "$doc/changelog.gz" "$out"/share/man/man1/*.1.gz; do
  [ -f "$f" ] || continue
  gzip -dc "$f" >"$out.$(basename "$f" .gz)"
  texts+=("$out.$(basename "$f" .gz)")
done
[ -f "$out/share/nodeglass/dos/NODEGLAS.DOC" ] && texts+=("$out/share/nodeglass/dos/NODEGLAS.DOC")
"$here/check-names.sh" "the install" "$out.held" 'archive' "$names" "${texts[@]}" || bad=1
find "$out" -type f | sort
exit $bad
