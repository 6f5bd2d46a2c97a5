#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-sanitize/ and runs each for a
# bounded time, all at once. Fails when a target finds a crash, a leak or a
# failed check; the input that did it is left in
# build-sanitize/fuzz/<target>/ with the run's log.
#
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target...]
# Longer runs: scripts/fuzz.sh 3600 fuzz_filter
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

bash scripts/sanitize-build.sh fuzz_targets

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=()
  for dir in tests/fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

export QT_QPA_PLATFORM=offscreen
source scripts/sanitizer-env.sh
pids=()
for t in "${targets[@]}"; do
  work="build-sanitize/fuzz/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  # New inputs go to the scratch corpus; the seeds in the repository stay as they are.
  ( cd "$work" && exec "$OLDPWD/build-sanitize/tests/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 corpus "$OLDPWD/tests/fuzz/corpus/$t" ) >"$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-sanitize/fuzz/$t/log" | grep -o '[0-9]*$') runs, no failure"
  else
    failed=1
    echo "fuzz $t: FAILED (log and input in build-sanitize/fuzz/$t/)"
    grep -v '^#' "build-sanitize/fuzz/$t/log" | tail -40
  fi
done
exit $failed
