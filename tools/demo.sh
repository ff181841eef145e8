#!/usr/bin/env bash
# Builds the door and runs it on a freshly made demo BBS in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
# The same tree as the tests' (only the door and mkbbs are built here).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target nodeglass mkbbs >/dev/null
build=$(cd "$build" && pwd)
rm -rf demo-bbs
"$build/mkbbs" demo-bbs "$@"
cd demo-bbs
exec "$build/nodeglass"
