#!/usr/bin/env bash
# Builds the program and its help and starts it on a working copy of the
# shipped sample directory. The working copy lives in run/; the shipped file is
# never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Abonix abonix_help
mkdir -p run
[ -f run/abonix.xml ] || cp resources/sample/abonix.xml run/abonix.xml
bin=build/bin
# The settings file lives beside the program (its name in any letter case).
# TableName is written afresh on every run, so a moved checkout still starts;
# the other settings stay as the program saved them.
ini=$(ls "$bin" | grep -i '^abonix\.ini$' | head -n1 || true)
ini="$bin/${ini:-ABONIX.INI}"
{
  printf '[Data]\r\nTableName=%s\r\n' "$PWD/run/abonix.xml"
  if [ -f "$ini" ]; then
    awk '{ line = tolower($0) }
         line ~ /^[ \t]*\[data\][ \t]*\r?$/ { next }
         line ~ /^[ \t]*tablename[ \t]*=/ { next }
         { print }' "$ini"
  fi
} > "$ini.new"
mv "$ini.new" "$ini"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting on a virtual X display (Ctrl+C ends it)." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$bin/Abonix"
fi
exec "$bin/Abonix"
