#!/usr/bin/env bash
# Configures and builds build-sanitize/: clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzer's coverage, holding the engine
# and platform tests and the fuzz targets. Arguments: the targets to build.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABONIX_FUZZ=ON \
  -DABONIX_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target "$@"
