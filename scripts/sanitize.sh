#!/usr/bin/env bash
# Builds the engine and platform tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/sanitize-build.sh tests/engine/all tests/platform/all

export QT_QPA_PLATFORM=offscreen
source scripts/sanitizer-env.sh
for dir in engine platform; do
  ctest --test-dir "build-sanitize/tests/$dir" --output-on-failure -j"$(nproc)" --timeout 900
done
