#!/usr/bin/env bash
# Installs what the tests need (Debian packages, when run as root), builds
# everything and runs every test: the tests of a plain build and of a build
# with AddressSanitizer and UndefinedBehaviorSanitizer (any report fails),
# and a short libFuzzer search of each fuzz target, all at once.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test libraries; what the package, manual-page and rendering checks use;
# a stock telnet client; DOSBox for the DOS door; clang with libFuzzer; zip
# and unzip for the DOS release archive; ip, for the network namespaces of
# the dead-peer test; git, for the release's date; lintian, Debian's package
# checker; qemu and mtools for the DOS door on FreeDOS (the FreeDOS tier, run
# when NODEGLASS_FREEDOS names a folder with a FreeDOS boot floppy and
# SHARE.COM).
packages=(cmake g++ make pkg-config libgtest-dev libvterm-dev dpkg-dev file groff-base man-db
          ansilove inetutils-telnet dosbox clang libclang-rt-14-dev zip unzip iproute2 git lintian
          qemu-system-x86 mtools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
fi

build=${BUILD_DIR:-build}
san=$build-sanitize
fuzz=$build-fuzz
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$build" -j"$jobs"
# Unoptimised: the sanitized tree builds in a quarter of the time, and its
# reports point at the exact line.
cmake -S . -B "$san" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DNODEGLASS_SANITIZE=ON
cmake --build "$san" -j"$jobs"
FUZZ_DIR=$fuzz tools/fuzz.sh --build

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
ctest --test-dir "$build" --output-on-failure -j"$jobs" >"$logs/plain" 2>&1 &
plain=$!
# The sanitized tree leaves out the DOS door's tests, DOSBox's and FreeDOS's
# (the .COM is built alike in both trees), and the nested build checks; the
# plain tree runs them.
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$san" --output-on-failure -j"$jobs" -LE '^(dos|freedos|build)$' >"$logs/sanitize" 2>&1 &
sanitized=$!
FUZZ_DIR=$fuzz tools/fuzz.sh 30 >"$logs/fuzz" 2>&1 &
fuzzing=$!

failed=0
for run in plain:$plain sanitize:$sanitized fuzz:$fuzzing; do
  name=${run%%:*}
  if wait "${run#*:}"; then status=passed; else status=FAILED; failed=1; fi
  echo "==== $name: $status"
  if [ $status = passed ]; then tail -n 4 "$logs/$name"; else cat "$logs/$name"; fi
done
exit $failed
