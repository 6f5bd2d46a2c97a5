#!/usr/bin/env bash
# Installs the Debian packages that the given purpose needs, when any is missing.
# Usage: scripts/deps.sh run|test|bench
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libsqlite3-dev qt6-base-dev qt6-tools-dev qt6-tools-dev-tools
            qt6-documentation-tools libqt6help6 libgl-dev libx11-dev libqt6sql6-sqlite libcups2-dev
            fonts-liberation qt6-translations-l10n)
run_pkgs=(xvfb xauth qt6-translations-l10n) # Qt's own Russian texts at run time
test_pkgs=(libgtest-dev xvfb xauth xdotool x11-utils x11-xkb-utils cups cups-bsd printer-driver-cups-pdf poppler-utils
           desktop-file-utils clang libclang-rt-14-dev)
bench_pkgs=(libsqlite3-dev xvfb xauth)

case "${1:-}" in
  run)   wanted=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
  test)  wanted=("${build_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  bench) wanted=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
