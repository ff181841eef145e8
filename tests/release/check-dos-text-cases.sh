#!/usr/bin/env bash
# check-dos-text-cases.sh CHECKER DIR: the text checker refuses each fault
# it is there to find and passes a good text, a case a row.
set -euo pipefail
checker=$1 dir=$2
rm -rf "$dir"
mkdir -p "$dir"
bad=0
# name | expected (pass/fail) | columns | lines | bytes (printf format)
while IFS='|' read -r name want columns lines bytes; do
  printf "$bytes" >"$dir/$name"
  if "$checker" "$dir/$name" "$columns" "$lines" 2>"$dir/$name.err"; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "case $name: the checker said $got, not $want: $(cat "$dir/$name.err")" >&2
    bad=1
  fi
done <<'CASES'
good|pass|10||ab\r\n\r\ncdefghij\r\n
good_cp437|pass|10||box \315\315 \204\r\n
last_line_open|fail|10||ab\r\ncd
bare_lf|fail|10||ab\r\ncd\nef\r\n
lone_cr|fail|10||ab\rcd\r\n
empty_line_lf|fail|10||ab\r\n\n
tab|fail|10||a\tb\r\n
escape|fail|10||a\033[1mb\r\n
utf8|fail|10||caf\303\251\r\n
too_wide|fail|10||abcdefghijk\r\n
exactly_wide|pass|10||abcdefghij\r\n
too_many_lines|fail|10|2|a\r\nb\r\nc\r\n
enough_lines|pass|10|3|a\r\nb\r\nc\r\n
CASES
exit $bad
