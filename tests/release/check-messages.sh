#!/usr/bin/env bash
# check-messages.sh DOC README ROOT SOURCE...: every line the DOS door can
# write besides its screen, as its sources (and the files they include,
# named from ROOT) hold them, is told in the DOS sysop's
# guide (DOC, as shipped) and in the README: the whole lines (WriteLine,
# Fatal and the start-up's DOS strings), the file-error words as "WORD
# Error NNN on file NAME", and each place of "Runtime error NNN at PLACE.".
set -euo pipefail
doc=$1 readme=$2 root=$3
shift 3
export LC_ALL=C
# The sources and what they include ("platform/dos/CpuCheck.inc").
sources=("$@")
for inc in $(grep -ohP '^\s*#\s*include\s+"\K[^"]+' "$@" | sort -u); do
  [ -f "$root/$inc" ] && sources+=("$root/$inc")
done
set -- "${sources[@]}"
bad=0
fail() { echo "$*" >&2; bad=1; }

doc_text=$(tr -d '\r' <"$doc")
# The README's lines joined, so that a wrapped sentence reads whole.
readme_text=$(sed 's/^ *//' "$readme" | tr '\n' ' ')
in_doc() { grep -qF -- "$1" <<<"$doc_text"; }
in_readme() { grep -qF -- "$1" <<<"$readme_text"; }

lines=$(grep -ohP '\b(WriteLine|Fatal)\("\K[^"]*(?="\))' "$@" || true)
# DOS strings of the start-up: "...\r\n$", perhaps in pieces.
pieces=$(grep -ohP '\.asci[iz]\s+"\K[^"]*' "$@" | sed -e 's/\\r//g' -e 's/\\n//g' -e 's/\$$//' || true)
words=$(grep -ohP 'Words\[\] = \{\K[^}]*' "$@" | grep -oP '"\K[A-Za-z]+(?=")' || true)
places=$(grep -ohP '\bRunError\([^,]+, *"\K[^"]+' "$@" || true)

count=0
while IFS= read -r text; do
  [ -n "$text" ] && grep -q '[A-Za-z]' <<<"$text" || continue
  count=$((count + 1))
  in_doc "$text" || fail "the guide does not tell the message: $text"
  in_readme "$text" || fail "the README does not tell the message: $text"
done <<<"$lines"$'\n'"$pieces"
while IFS= read -r word; do
  [ -n "$word" ] || continue
  count=$((count + 1))
  in_doc "$word Error NNN on file NAME" || fail "the guide does not tell: $word Error NNN on file NAME"
  in_readme "$word Error NNN on file NAME" || fail "the README does not tell: $word Error NNN on file NAME"
done <<<"$words"
while IFS= read -r place; do
  [ -n "$place" ] || continue
  count=$((count + 1))
  grep -qE "Runtime error ([0-9]+|NNN) at $place\\." <<<"$doc_text" ||
    fail "the guide does not tell: Runtime error NNN at $place."
  grep -qw -- "$place" <<<"$readme_text" || fail "the README does not name the place $place"
done <<<"$(sort -u <<<"$places")"
# The sources must have given something to look for.
[ "$count" -ge 10 ] || fail "only $count messages found in the sources: $*"
echo "$count messages checked"
exit $bad
