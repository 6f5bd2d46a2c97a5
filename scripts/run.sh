#!/usr/bin/env bash
# Builds the program and starts it on a working copy of the shipped sample directory.
# The working copy lives in run/; the shipped file is never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh
mkdir -p run
[ -f run/abonix.xml ] || cp resources/sample/abonix.xml run/abonix.xml
bin=build/bin
# The settings file lives beside the program; point it at the working copy once.
if ! ls "$bin" | grep -qi '^abonix\.ini$'; then
  printf '[Data]\r\nTableName=%s\r\n' "$PWD/run/abonix.xml" > "$bin/ABONIX.INI"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting on a virtual X display (Ctrl+C ends the program)." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$bin/Abonix"
fi
exec "$bin/Abonix"
