#!/usr/bin/env bash
# check-archive.sh ZIP VERSION OUT NAMES FILE...: the DOS release archive ZIP
# is named for VERSION as an 8.3 name, holds exactly the FILEs under their
# own names in that order (no directories), each byte for byte, all of one
# date and time, tests sound, is marked as made under DOS, and its guide,
# history, licence and description are DOS texts in their bounds; the
# guide, the history and the description name the version and, of the
# project's files (NAMES), only those the archive holds, or say where the
# rest is (check-names.sh); the licence is MIT with the project's copyright
# line.
set -euo pipefail
zip=$1 version=$2 out=$3 project_names=$4
shift 4
here=$(dirname "$0")
export LC_ALL=C
bad=0
fail() { echo "$zip: $*" >&2; bad=1; }

IFS=. read -r major minor patch <<<"$version"
[ "$(basename "$zip")" = "NGLAS$major$minor$patch.ZIP" ] || fail "not named NGLAS$major$minor$patch.ZIP"
grep -qE '^[A-Z0-9_]{1,8}\.ZIP$' <<<"$(basename "$zip")" || fail "no 8.3 name"

unzip -tq "$zip" >/dev/null || fail "does not test sound: $(unzip -tq "$zip" 2>&1)"
listing=$(unzip -l "$zip")
echo "$listing"
names=$(unzip -Z1 "$zip" | tr '\n' ' ')
want=""
for f in "$@"; do want+="$(basename "$f") "; done
[ "$names" = "$want" ] || fail "holds '$names', not '$want'"
# unzip -Z: two header lines, an entry a line (its third field the system
# that made it), a summary line.
unzip -Z "$zip" | sed '1,2d;$d' | awk '$3 != "fat" { exit 1 }' ||
  fail "an entry not marked as made under DOS: $(unzip -Z "$zip")"
# unzip -ZT: the date and time (to the second) in the seventh field.
times=$(unzip -ZT "$zip" | sed '1,2d;$d' | awk '{ print $7 }' | sort -u)
[ "$(wc -l <<<"$times")" -eq 1 ] || fail "the entries carry more than one date and time: $times"

rm -rf "$out"
mkdir -p "$out"
for f in "$@"; do
  name=$(basename "$f")
  grep -qE '^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$' <<<"$name" || fail "$name is no 8.3 name"
  unzip -p "$zip" "$name" >"$out/$name"
  cmp -s "$f" "$out/$name" || fail "$name differs from $f"
done
for text in NODEGLAS.DOC HISTORY.TXT LICENSE.TXT; do
  "$here/check-dos-text.sh" "$out/$text" 79 || bad=1
done
"$here/check-dos-text.sh" "$out/FILE_ID.DIZ" 45 10 || bad=1
for text in NODEGLAS.DOC FILE_ID.DIZ; do
  grep -qF "$version" "$out/$text" || fail "$text does not name version $version"
done
# The history's first release is this one.
grep -m1 '^Nodeglass [0-9]' "$out/HISTORY.TXT" | grep -q "^Nodeglass $version, " ||
  fail "HISTORY.TXT does not begin with version $version: $(grep -m1 '^Nodeglass [0-9]' "$out/HISTORY.TXT")"
for line in 'MIT License' 'Copyright (c) 2026 the Nodeglass authors'; do
  grep -qxF "$line"$'\r' "$out/LICENSE.TXT" || fail "LICENSE.TXT has no line '$line'"
done
grep -qF 'Permission is hereby granted, free of charge' "$out/LICENSE.TXT" || fail "LICENSE.TXT lacks the MIT text"
# What the texts name: the archive's files and the archive itself; the rest
# only with a word for where it is (the Debian package, a directory of the
# host, the list published with the release).
(unzip -Z1 "$zip"; basename "$zip") >"$out.held"
"$here/check-names.sh" "$(basename "$zip")" "$out.held" 'Debian package|/usr/share/|published' "$project_names" \
  "$out/NODEGLAS.DOC" "$out/HISTORY.TXT" "$out/FILE_ID.DIZ" || bad=1
ls -l "$zip"
exit $bad
