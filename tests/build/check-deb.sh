#!/usr/bin/env bash
# check-deb.sh BUILD OUT VERSION NAMES: makes the Debian package of the build
# tree BUILD with cpack into OUT and reads it back with dpkg-deb: its control
# fields, its file list (every file under /usr, owned by root, the programs
# executable), no maintainer scripts, the unpacked door and pages work, the
# copyright file grants the MIT (Expat) licence with the project's copyright
# line, the changelog's newest entry is VERSION, the Linux sysop's guide
# speaks of the installed programs only, and the package's texts name of
# the project's files (NAMES) only those it holds, or say where the rest is.
set -euo pipefail
build=$1 out=$2 version=$3 names=$4
release_checks=$(dirname "$0")/../release
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
deb=$(find "$out" -maxdepth 1 -name 'nodeglass_*.deb')
[ -n "$deb" ] || { echo "cpack made no nodeglass_*.deb:" >&2; cat "$out/cpack.log" >&2; exit 1; }
bad=0
fail() { echo "$deb: $*" >&2; bad=1; }

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = nodeglass ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
grep -qE '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" || fail "Maintainer is '$(field Maintainer)'"
description=$(field Description)
grep -qx 'status door for Searchlight BBS nodes' <<<"$(head -1 <<<"$description")" ||
  fail "the description's first line is '$(head -1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "the long description is missing"
if command -v dpkg-shlibdeps >/dev/null && command -v file >/dev/null; then
  depends=$(field Depends)
  for lib in libc6 libstdc++6; do
    grep -qE "(^|, )${lib//+/\\+}( |,|\$)" <<<"$depends" || fail "Depends '$depends' lacks $lib"
  done
fi
# Only the control file and the checksums: nothing runs at install or removal.
members=$(grep -oE '^ +[0-9]+ bytes, +[0-9]+ lines +[* ]? *[a-z0-9]+' <<<"$info" | awk '{print $NF}' | sort | tr '\n' ' ')
[ "$members" = "control md5sums " ] || fail "control members: $members"

# The DOS door and its guide, where the build makes them.
dos_files=""
[ -f "$build/platform/dos/NODEGLAS.COM" ] &&
  dos_files="./usr/share/nodeglass/dos/NODEGLAS.COM ./usr/share/nodeglass/dos/NODEGLAS.DOC"
listing=$(dpkg-deb --contents "$deb")
echo "$listing"
for f in ./usr/bin/nodeglass ./usr/bin/mkbbs \
         ./usr/share/man/man1/nodeglass.1.gz ./usr/share/man/man1/mkbbs.1.gz \
         ./usr/share/doc/nodeglass/sysop-guide.md ./usr/share/doc/nodeglass/status_normal.png \
         ./usr/share/doc/nodeglass/copyright ./usr/share/doc/nodeglass/changelog.gz $dos_files; do
  grep -qE " $f\$" <<<"$listing" || fail "does not hold $f"
done
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$path" in ./ | ./usr/*) ;; *) fail "$path lies outside /usr" ;; esac
  case "$path" in
    ./usr/bin/?*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
    */) [ "$mode" = drwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
  esac
done <<<"$listing"

# Unpacked: the door runs (no BBS here), the pages format, the guide's
# pictures lie where the guide links them.
root="$out/root"
dpkg-deb -x "$deb" "$root"
said=$(cd "$out" && env -u ZARED "$root/usr/bin/nodeglass" </dev/null | tr -d '\r')
[ "$said" = "Could not open CONFIG.SL2" ] || fail "the unpacked door said '$said'"
"$root/usr/bin/mkbbs" --help | grep -q -- '--inspect' || fail "the unpacked mkbbs has no --inspect"
for page in nodeglass mkbbs; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1" || fail "$page.1.gz is not its page"
done
guide=$root/usr/share/doc/nodeglass/sysop-guide.md
grep -oE '\]\([a-z_0-9]+\.png\)' "$guide" | sed -E 's/^\]\((.*)\)$/\1/' | while read -r png; do
  [ -f "$root/usr/share/doc/nodeglass/$png" ] || { echo "$deb: the guide's $png is not installed" >&2; exit 1; }
done || bad=1
grep -qE '\]\([a-z_0-9]+\.png\)' "$guide" || fail "the guide links no picture"
"$release_checks/check-guide-words.sh" "$guide" || bad=1
# The texts a sysop reads from the package: the guides, the manual pages and
# the changelog.
texts=("$guide")
for f in "$root"/usr/share/man/man1/*.1.gz "$root/usr/share/doc/nodeglass/changelog.gz"; do
  gzip -dc "$f" >"$out/$(basename "$f" .gz)"
  texts+=("$out/$(basename "$f" .gz)")
done
[ -f "$root/usr/share/nodeglass/dos/NODEGLAS.DOC" ] && texts+=("$root/usr/share/nodeglass/dos/NODEGLAS.DOC")
awk '{ print $6 }' <<<"$listing" >"$out/held"
"$release_checks/check-names.sh" "$(basename "$deb")" "$out/held" 'archive' "$names" "${texts[@]}" || bad=1
copyright=$root/usr/share/doc/nodeglass/copyright
for line in 'Files: *' 'Copyright: 2026 the Nodeglass authors' 'License: Expat'; do
  grep -qxF "$line" "$copyright" || fail "the copyright file has no line '$line'"
done
grep -qxF ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
  fail "the copyright file lacks the licence's text"
newest=$(gzip -dc "$root/usr/share/doc/nodeglass/changelog.gz" | head -1)
grep -qE "^nodeglass \($version\) [a-z]+; urgency=[a-z]+\$" <<<"$newest" ||
  fail "the changelog's newest entry is '$newest', not $version"
ls -l "$deb"
exit $bad
