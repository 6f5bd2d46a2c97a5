#!/usr/bin/env bash
# Builds the project and runs every test. Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/build.sh
bash scripts/cups-setup.sh # a local PDF printer queue for the printing tests
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600)
# The same tests built with the sanitizers, then a short run of every fuzz target.
bash scripts/sanitize.sh
bash scripts/fuzz.sh 30
