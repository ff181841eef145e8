#!/usr/bin/env bash
# Renders the README's pictures, docs/status_NAME.png, from the golden screen
# dumps tests/e2e/golden/status_NAME.dump: the cells the door painted, each
# character with its colours, drawn in the PC's 8x16 text-mode font by
# ansilove from the binary form of a text screen (dump2bin). 80x25 cells
# give 640x400 pixels. Run it after a golden dump changes; the tools tests
# check that the pictures match the dumps.
#
# Usage: tools/render-docs.sh [NAME...]   (default: every picture below)
set -euo pipefail
cd "$(dirname "$0")/.."

names=("$@")
[ ${#names[@]} -gt 0 ] || names=(normal ansi_off long_texts odd_values after_countdown)
command -v ansilove >/dev/null || { echo "render-docs.sh needs ansilove (apt-get install ansilove)" >&2; exit 1; }

build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target dump2bin >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for name in "${names[@]}"; do
  "$build/dump2bin" "tests/e2e/golden/status_$name.dump" "$tmp/$name.bin"
  ansilove -q -t bin -c 80 -o "docs/status_$name.png" "$tmp/$name.bin" >/dev/null
  echo "docs/status_$name.png"
done
