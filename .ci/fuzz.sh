#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang with ASan and UBSan)
# and runs each for a bounded time, starting from the committed corpus. New
# inputs go to a scratch folder, never into the repository. Any crash or
# failed oracle fails the step and leaves the input in the log's folder.
#
#   bash .ci/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
seconds=${1:-60}

cmake --workflow --preset fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Every fuzz/<name>_fuzz.cpp is a target, as fuzz/CMakeLists.txt finds them.
targets=()
for source in fuzz/*_fuzz.cpp; do
  [ -f "$source" ] || continue
  name=${source#fuzz/}
  targets+=("${name%_fuzz.cpp}")
done
[ "${#targets[@]}" -gt 0 ] || fail "no fuzz targets (fuzz/*_fuzz.cpp)"

# As many targets at once as there are cores; each one single-threaded.
run_one() {
  local name=$1 seconds=$2 scratch=$3
  mkdir -p "$scratch/$name"
  if build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$PWD/build/fuzz/$name-" \
      "$scratch/$name" "fuzz/corpus/$name" > "$scratch/$name.log" 2>&1; then
    printf 'PASS  %-16s %s\n' "$name" "$(grep -E '^stat::number_of_executed_units' "$scratch/$name.log" | awk '{print $2 " runs"}')"
  else
    printf 'FAIL  %s\n' "$name"
    tail -n 40 "$scratch/$name.log"
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$scratch"
