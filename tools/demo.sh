#!/usr/bin/env bash
# Builds the door and runs it on a freshly made demo BBS in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target nodeglass mkbbs >/dev/null
rm -rf demo-bbs
"$build/mkbbs" demo-bbs "$@"
cd demo-bbs
exec "../$build/nodeglass"
