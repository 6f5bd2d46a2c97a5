#!/usr/bin/env bash
# Builds the project and runs every test. Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/build.sh
bash scripts/cups-setup.sh # a local PDF printer queue for the printing tests
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
