#!/usr/bin/env bash
# check-lintian.sh DIR: Debian's package checker on the package that
# check-deb.sh made in DIR: it must report no error and no warning (its
# notes for information are shown). Exits 77 (skipped) where lintian is not
# installed.
set -euo pipefail
dir=$1
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }
deb=$(find "$dir" -maxdepth 1 -name 'nodeglass_*.deb')
[ -n "$deb" ] || { echo "no nodeglass_*.deb in $dir" >&2; exit 1; }
# Exit code 1 is a tag its version's defaults fail on (the tags decide
# here); 2 and above, lintian itself failed.
status=0
report=$(lintian --display-info "$deb" 2>&1) || status=$?
echo "$report"
[ $status -le 1 ] || { echo "$deb: lintian failed with exit code $status" >&2; exit 1; }
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "$deb: lintian reports errors or warnings" >&2
  exit 1
fi
echo "$deb: no lintian error or warning"
