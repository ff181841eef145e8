#!/usr/bin/env bash
# check-reproducible.sh SOURCE OUT GENERATOR CXX: two builds of the release
# from one commit give the same bytes: NODEGLAS.COM, NGCHECK.COM, the DOS
# archive and the Debian package. They differ in all else that could leak
# into them: the first builds SOURCE itself in OUT/first (a directory inside
# SOURCE's tree when OUT is), its date taken from the last commit; the
# second builds a fresh copy of SOURCE's files in a temporary directory
# elsewhere, later, under another umask and time zone, with
# SOURCE_DATE_EPOCH set to that commit's time. Every entry of the archive
# and of the package carries that date, and neither tree's path is in the
# package. The SHA-256 sums of both builds are printed.
set -euo pipefail
source=$(cd "$1" && pwd) out=$2 generator=$3 cxx=$4
export LC_ALL=C
bad=0
fail() { echo "$*" >&2; bad=1; }

epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || {
  echo "skipped: $source is no git checkout, so there is no commit to date the builds"
  exit 77
}
rm -rf "$out"
mkdir -p "$out"
first=$out/first
second=$(mktemp -d "${TMPDIR:-/tmp}/nodeglass-second-build.XXXXXX")
trap 'rm -rf "$second"' EXIT

# build DIR SOURCE: configures and builds the release targets and the
# package, the log in DIR.log.
build() {
  {
    cmake -S "$2" -B "$1" "-G$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DBUILD_TESTING=OFF &&
    cmake --build "$1" -j3 &&
    cmake --build "$1" --target package
  } >"$1.log" 2>&1 || { cat "$1.log" >&2; echo "the build in $1 failed" >&2; exit 1; }
}

(umask 022; unset SOURCE_DATE_EPOCH; build "$first" "$source")
grep -q "Release date: .* (from the last commit)" "$first.log" || fail "the first build did not date itself by the commit"

# The copy: the files git knows and the new ones it does not ignore, as
# they are in the work tree, with the time of the copy.
mkdir "$second/src"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
   tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xmf - -C "$second/src"
(umask 077; export TZ=XYZ-13 SOURCE_DATE_EPOCH=$epoch; build "$second/build" "$second/src")
grep -q "Release date: .* (from SOURCE_DATE_EPOCH)" "$second/build.log" ||
  fail "the second build did not take SOURCE_DATE_EPOCH"

release_files() {
  (cd "$1" && ls platform/dos/NODEGLAS.COM platform/dos/NGCHECK.COM NGLAS*.ZIP nodeglass_*.deb | tr '\n' ' ')
}
files=$(release_files "$first")
[ "$(release_files "$second/build")" = "$files" ] ||
  fail "the builds made different files: '$files' and '$(release_files "$second/build")'"
for f in $files; do
  for tree in "$first" "$second/build"; do
    [ -f "$tree/$f" ] || { fail "$tree made no $f"; continue 2; }
    sha256sum "$tree/$f"
  done
  cmp "$first/$f" "$second/build/$f" || fail "$f differs between the builds"
done

# The dates: the commit's, as DOS keeps it in the archive (UTC, rounded up
# to an even second), as it is in the package.
zip=$(ls "$first"/NGLAS*.ZIP)
dos_time=$(TZ=UTC0 date -d @$(((epoch + 1) / 2 * 2)) +%Y%m%d.%H%M%S)
dates=$(zipinfo -T "$zip" | sed '1,2d;$d' | awk '{ print $7 }' | sort -u)
[ "$dates" = "$dos_time" ] || fail "$zip's entries are dated '$dates', not $dos_time (the commit's time)"
unzip -l "$zip"
deb=$(ls "$first"/nodeglass_*.deb)
time=$(TZ=UTC0 date -d @"$epoch" '+%Y-%m-%d %H:%M:%S')
dates=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC0 tar -tv --full-time | awk '{ print $4, $5 }' | sort -u)
[ "$dates" = "$time" ] || fail "$deb's files are dated '$dates', not $time"
dates=$(dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC0 tar -tv --full-time | awk '{ print $4, $5 }' | sort -u)
[ "$dates" = "$time" ] || fail "$deb's control files are dated '$dates', not $time"
member_time=$(TZ=UTC0 date -d @"$epoch" '+%b %-d %H:%M %Y')
dates=$(TZ=UTC0 ar tv "$deb" | awk '{ print $4, $5, $6, $7 }' | sort -u)
[ "$dates" = "$member_time" ] || fail "$deb's members are dated '$dates', not $member_time"

# No build's directory in the package's files.
root=$out/unpacked
dpkg-deb -x "$deb" "$root"
for dir in "$source" "$first" "$second"; do
  if grep -rqF "$dir" "$root" "$first/platform/dos/NODEGLAS.COM" "$first/platform/dos/NGCHECK.COM"; then
    fail "the package or a .COM holds the path $dir: $(grep -rlF "$dir" "$root" "$first/platform/dos/"*.COM | head -3)"
  fi
done
exit $bad
