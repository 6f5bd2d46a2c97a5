#!/usr/bin/env bash
# `cmake --install --strip` into a temporary prefix: the program in bin, its
# help in share/abonix, the icon at every size under the hicolor theme, and a
# desktop entry that desktop-file-validate accepts.
set -euo pipefail
build=${1:?build folder}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null

[ -x "$prefix/bin/Abonix" ] || fail "no program in bin"
for f in Abonix.qhc Abonix.qch; do
  [ -f "$prefix/share/abonix/$f" ] || fail "$f not in share/abonix"
  [ ! -e "$prefix/bin/$f" ] || fail "$f installed beside the program"
done

# Width and height from a PNG's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/abonix.png"
  [ -f "$icon" ] || fail "no ${size}-pixel icon"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "the ${size}-pixel icon is $(png_size "$icon")"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/abonix.svg" || fail "no scalable icon"

entry="$prefix/share/applications/abonix.desktop"
[ -f "$entry" ] || fail "no desktop entry"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (desktop-file-utils)"
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Icon=abonix' "$entry" || fail "the entry names another icon"
echo PASS
