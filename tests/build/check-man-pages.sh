#!/usr/bin/env bash
# check-man-pages.sh SOURCE PAGE...: the manual pages (PAGEs, as the build
# made them) format without a groff warning, carry a NAME line that man's
# index can read, and nodeglass.1 describes every environment setting the
# POSIX host reads (named in SOURCE).
set -euo pipefail
src=$1
shift
bad=0
nodeglass_page=""
for page in "$@"; do
  [ "$(basename "$page")" = nodeglass.1 ] && nodeglass_page=$page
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
[ -n "$nodeglass_page" ] || { echo "no nodeglass.1 among $*" >&2; exit 1; }
# ZARED is read by the core; the host's own settings are named in platform/posix.
settings=$( (echo ZARED; grep -ohE '"NODEGLASS_[A-Z_]+' "$src"/platform/posix/*.cpp | tr -d '"') | sort -u)
for s in $settings; do
  if ! grep -qF -- "$s" "$nodeglass_page"; then
    echo "nodeglass.1 does not describe the setting $s" >&2
    bad=1
  fi
done
exit $bad
