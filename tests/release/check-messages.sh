#!/usr/bin/env bash
# check-messages.sh DOC FACTS ROOT SOURCE...: every line the DOS door can
# write besides its screen, as its sources (and the files they include,
# named from ROOT) hold them, is told in the DOS sysop's guide (DOC, as
# shipped) and has its row, with its exit codes, in the table of facts the
# guides are made from (FACTS, docs/facts.txt): the whole lines (WriteLine,
# Fatal and the start-up's DOS strings, these in the guide), the file-error
# words as "WORD Error NNN on file NAME", and each place of "Runtime error
# NNN at PLACE.", which the table's row of that line names.
set -euo pipefail
doc=$1 facts=$2 root=$3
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
# The lines of the table's message rows, and what the row of "Runtime
# error NNN at PLACE." says.
fact_lines=$(awk -F' *[|] *' '$1 == "message" { print $5 }' "$facts")
runtime_row=$(awk -F' *[|] *' '$1 == "message" && $5 == "Runtime error NNN at PLACE." { print $6 }' "$facts")
[ -n "$runtime_row" ] || fail "$facts has no row for Runtime error NNN at PLACE."
in_doc() { grep -qF -- "$1" <<<"$doc_text"; }
in_facts() { grep -qxF -- "$1" <<<"$fact_lines"; }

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
done <<<"$lines"$'\n'"$pieces"
while IFS= read -r text; do
  [ -n "$text" ] || continue
  in_facts "$text" || fail "$facts has no message row for: $text"
done <<<"$lines"
while IFS= read -r word; do
  [ -n "$word" ] || continue
  count=$((count + 1))
  in_doc "$word Error NNN on file NAME" || fail "the guide does not tell: $word Error NNN on file NAME"
  in_facts "$word Error NNN on file NAME" || fail "$facts has no message row for: $word Error NNN on file NAME"
done <<<"$words"
while IFS= read -r place; do
  [ -n "$place" ] || continue
  count=$((count + 1))
  grep -qE "Runtime error ([0-9]+|NNN) at $place\\." <<<"$doc_text" ||
    fail "the guide does not tell: Runtime error NNN at $place."
  grep -qw -- "$place" <<<"$runtime_row" || fail "$facts: the row of Runtime error NNN at PLACE. does not name the place $place"
done <<<"$(sort -u <<<"$places")"
# The sources must have given something to look for.
[ "$count" -ge 10 ] || fail "only $count messages found in the sources: $*"
echo "$count messages checked"
exit $bad
