#!/usr/bin/env bash
# check-lintian.sh BUILD OUT: makes the Debian package of the build tree
# BUILD with cpack into OUT and runs Debian's package checker on it: it must
# report no error and no warning (its notes for information are shown).
# Exits 77 (skipped) where lintian is not installed.
set -euo pipefail
build=$1 out=$2
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
deb=$(find "$out" -maxdepth 1 -name 'nodeglass_*.deb')
[ -n "$deb" ] || { echo "cpack made no nodeglass_*.deb:" >&2; cat "$out/cpack.log" >&2; exit 1; }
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
