#!/usr/bin/env bash
# build-tree.sh SOURCE TREE EXPECT CMAKE-ARGS...: configures a fresh build
# tree with the given settings, checks that the configure output holds the
# line EXPECT (when not empty), builds its door and mkbbs (and, where the
# tree builds no tests, everything), and runs both once.
set -euo pipefail
src=$1 tree=$2 expect=$3
shift 3
rm -rf "$tree"
cmake -S "$src" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" | tee "$tree.configure.log"
if [ -n "$expect" ] && ! grep -qF -- "$expect" "$tree.configure.log"; then
  echo "the configure output does not say: $expect" >&2
  exit 1
fi
targets=(--target nodeglass mkbbs)
if grep -q -- '-DBUILD_TESTING=OFF' <<<"$*"; then targets=(); fi
cmake --build "$tree" -j3 "${targets[@]}"

# Without a BBS the door says so and ends with 0; mkbbs writes one.
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
out=$(cd "$empty" && env -u ZARED "$tree/nodeglass" </dev/null)
if [ "$out" != "Could not open CONFIG.SL2"$'\r' ] && [ "$out" != "Could not open CONFIG.SL2" ]; then
  echo "the door in an empty directory said: $out" >&2
  exit 1
fi
"$tree/mkbbs" "$empty/bbs" >/dev/null
test -s "$empty/bbs/CONFIG.SL2"
echo "built and ran: $tree"
