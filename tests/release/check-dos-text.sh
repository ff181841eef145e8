#!/usr/bin/env bash
# check-dos-text.sh FILE COLUMNS [LINES]: FILE is a DOS text in code page
# 437: every line ends in CR LF (the last one too), holds at most COLUMNS
# characters and no control character, and, with LINES, there are at most
# LINES lines. A UTF-8 sequence (a lead byte and its continuation bytes) is
# refused: it would show as two or three CP437 letters.
set -euo pipefail
file=$1 columns=$2 max_lines=${3:-}
export LC_ALL=C
bad=0
fail() { echo "$file: $*" >&2; bad=1; }

[ -s "$file" ] || { echo "$file: empty or missing" >&2; exit 1; }
[ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "the last line does not end in CR LF"
n=$(grep -c '' "$file")
lf_only=$(grep -c $'[^\r]$\|^$' "$file" || true)
[ "$lf_only" -eq 0 ] || fail "$lf_only lines end in a bare LF"
stray_cr=$(tr -d '\n' <"$file" | tr -dc '\r' | wc -c)
[ "$stray_cr" -eq "$n" ] || fail "$stray_cr CRs for $n lines: a CR without its LF"
controls=$(tr -d '\r\n' <"$file" | tr -dc '\000-\037\177' | wc -c)
[ "$controls" -eq 0 ] || fail "$controls control characters (tabs included)"
utf8=$(grep -caP '[\xC2-\xF4][\x80-\xBF]' "$file" || true)
[ "$utf8" -eq 0 ] || fail "$utf8 lines hold UTF-8 sequences"
wide=$(tr -d '\r' <"$file" | awk -v max="$columns" 'length($0) > max { printf "line %d has %d columns; ", NR, length($0) }')
[ -z "$wide" ] || fail "wider than $columns columns: $wide"
if [ -n "$max_lines" ] && [ "$n" -gt "$max_lines" ]; then fail "$n lines, more than $max_lines"; fi
exit $bad
