#!/usr/bin/env bash
# The core must need nothing from outside but the platform seam: links the
# freestanding objects into one relocatable object and lists what is still
# undefined. Anything that is not a function of platform/Platform.h (a
# memcpy the compiler slipped in, a 64-bit division helper, a C++ runtime
# hook) fails the check. `--also "NAMES"` first allows a few more names.
set -euo pipefail
also=""
if [ "$1" = --also ]; then also=$2; shift 2; fi
seam=$1; shift
allowed=$( (grep -oE '\b[A-Z][A-Za-z0-9]*\(' "$seam" | tr -d '('; tr ' ' '\n' <<<"$also") | sort -u)
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
ld -m elf_i386 -r -o "$tmp" "$@"
bad=0
while read -r sym; do
  name=${sym%%(*}
  if ! grep -qx "$name" <<<"$allowed"; then
    echo "core needs a symbol from outside the seam: $sym" >&2
    bad=1
  fi
done < <(nm -u -C "$tmp" | awk '{print $2}')
exit $bad
