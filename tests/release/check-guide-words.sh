#!/usr/bin/env bash
# check-guide-words.sh GUIDE: the Linux sysop's guide as installed speaks of
# the installed programs only: no path of a build tree ("build/"), no word
# of unpacking or building (an archive to unpack, cmake, cpack), no
# developer's command (./tools/), and every figure filled in.
set -euo pipefail
guide=$1
[ -s "$guide" ] || { echo "$guide: empty or missing" >&2; exit 1; }
found=$(grep -niE 'build/|unpack|unzip|extract|cmake|cpack|\./tools/|@[A-Z_0-9]+@' "$guide" || true)
if [ -n "$found" ]; then
  echo "$guide speaks of more than the installed programs:" >&2
  echo "$found" >&2
  exit 1
fi
