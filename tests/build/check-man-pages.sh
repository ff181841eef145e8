#!/usr/bin/env bash
# check-man-pages.sh SOURCE: the manual pages format without a groff warning,
# carry a NAME line that man's index can read, and nodeglass.1 describes
# every environment setting the POSIX host reads.
set -euo pipefail
src=$1
bad=0
for page in "$src"/docs/nodeglass.1 "$src"/docs/mkbbs.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: groff warns:" >&2
    echo "$warnings" >&2
    bad=1
  fi
  name=$(basename "$page" .1)
  if command -v lexgrog >/dev/null; then
    if ! lexgrog "$page" | grep -q "\"$name - "; then
      echo "$page: man's index finds no NAME line for $name" >&2
      bad=1
    fi
  fi
done
# ZARED is read by the core; the host's own settings are named in platform/posix.
settings=$( (echo ZARED; grep -ohE '"NODEGLASS_[A-Z_]+' "$src"/platform/posix/*.cpp | tr -d '"') | sort -u)
for s in $settings; do
  if ! grep -qF -- "$s" "$src/docs/nodeglass.1"; then
    echo "nodeglass.1 does not describe the setting $s" >&2
    bad=1
  fi
done
exit $bad
