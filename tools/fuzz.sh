#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (and ASan and UBSan) and runs
# them, searching for inputs that break what a run must hold.
#
#   tools/fuzz.sh [SECONDS]           every target, all at once, SECONDS each (30)
#   tools/fuzz.sh --long SECONDS [N]  the door run alone, N processes (6) that
#                                     share one corpus, for SECONDS in all
#   tools/fuzz.sh --build             only the build
#
# The seeds are tests/fuzz/corpus/<target>; the inputs found on the way are
# kept in $FUZZ_DIR/corpus/<target> (default build-fuzz), and an input that
# breaks a rule is written to $FUZZ_DIR/findings/ and fails the run. Without a
# clang that links libFuzzer the run is skipped, with a note.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${FUZZ_DIR:-build-fuzz}
cxx=${FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for c in clang++ clang++-14; do
    if command -v "$c" >/dev/null; then cxx=$c; break; fi
  done
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if [ -z "$cxx" ] || ! "$cxx" -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzz: no clang with libFuzzer found; the fuzzing runs are skipped" >&2
  exit 0
fi

cmake -S tests/fuzz/libfuzzer -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}" >/dev/null
[ "${1:-}" = "--build" ] && exit 0
mkdir -p "$dir/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

# run TARGET SECONDS [libFuzzer options...]
run() {
  local target=$1 seconds=$2
  shift 2
  mkdir -p "$dir/corpus/$target"
  "$dir/${target}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$@" \
    "$dir/corpus/$target" "tests/fuzz/corpus/$target"
}

if [ "${1:-}" = "--long" ]; then
  seconds=${2:?seconds}
  workers=${3:-6}
  # The long search goes on past an input that breaks a rule, and fails at
  # its end when it found any.
  run door_run "$seconds" -fork="$workers" -ignore_crashes=1 2>&1 | tee "$dir/long.log" |
    grep --line-buffered -E '^#[0-9]+: |DONE|ERROR|door run:' || true
  if [ -n "$(ls -A "$dir/findings")" ]; then
    echo "fuzz: inputs that break a rule:" >&2
    ls "$dir/findings" >&2
    exit 1
  fi
  exit 0
fi

seconds=${1:-30}
pids=()
for target in door_run records; do
  run "$target" "$seconds" >"$dir/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
i=0
for target in door_run records; do
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -E '^#[0-9]+.*DONE' "$dir/$target.log" | tail -1)"
  else
    echo "fuzz $target FAILED (log: $dir/$target.log):" >&2
    grep -E 'ERROR|door run:|records:|SUMMARY' "$dir/$target.log" >&2 || tail -20 "$dir/$target.log" >&2
    failed=1
  fi
  i=$((i + 1))
done
exit $failed
